/*
 * Runs osslsigncode as a child process and turns its exit status and printed text into a
 * SignatureCheck. The tool's verdict is judged first and the signer's subject against the
 * publisher second. The result starts as not trusted and changes only after both have passed; a
 * missing tool or a ProcessError is reported in the result's problem text.
 */
#include "updates/installer_signature.h"

#include "platform/process_runner.h"

#include <QRegularExpression>

namespace velstrom {

namespace {

using namespace std::chrono_literals;

// Reads `osslsigncode verify`: the exit status, the verdict line, no digest
// mismatch, and the primary signer's subject checked against the publisher.
class OsslsigncodeVerifier final : public InstallerSignatureVerifier {
public:
    // The runner is borrowed, not owned: it must outlive this object and a verify() still waiting
    // on it.
    OsslsigncodeVerifier(ProcessRunner *runner, InstallerTrust trust)
        : m_runner(runner)
        , m_trust(std::move(trust))
    {
    }

    QCoro::Task<SignatureCheck> verify(QString filePath) override
    {
        SignatureCheck check;
        const QString program = m_runner->findExecutable(QStringLiteral("osslsigncode"));
        if (program.isEmpty()) {
            check.problem = QStringLiteral("osslsigncode is not installed");
            co_return check;
        }
        QStringList arguments {QStringLiteral("verify")};
        if (!m_trust.trustAnchorsFile.isEmpty())
            arguments << QStringLiteral("-CAfile") << m_trust.trustAnchorsFile;
        arguments << QStringLiteral("-in") << filePath;
        ProcessResult result;
        try {
            result = co_await m_runner->run(program, arguments, 120s);
        } catch (const ProcessError &error) {
            check.problem = error.message();
            co_return check;
        }
        // The line break keeps the last line of one stream from running into the first line of the
        // other, since the searches below read both as one text.
        const QString output = QString::fromUtf8(result.standardOutput + '\n' + result.standardError);
        // The lazy middle part stops at the first "Subject:" after the signer heading, and the
        // capture ends with that line, so the certificates listed later are not picked up.
        static const QRegularExpression signerSubject(
            QStringLiteral("Signer's certificate:[\\s\\S]*?Subject:\\s*([^\\n]+)"));
        const QRegularExpressionMatch match = signerSubject.match(output);
        if (match.hasMatch())
            check.signer = match.captured(1).trimmed();
        // The signer was read before this test, so a refused result can still name it.
        if (result.crashed || result.exitCode != 0 || !output.contains(QStringLiteral("Signature verification: ok"))
            || output.contains(QStringLiteral("MISMATCH"))) {
            check.problem = QStringLiteral("The installer's signature is missing or invalid");
            co_return check;
        }
        // With no subject found the signer is empty, which matches no publisher, so the result is
        // refused as "an unknown signer".
        if (!subjectMatchesPublisher(check.signer, m_trust.publisher)) {
            check.problem = QStringLiteral("The installer is signed by %1, not by %2")
                                .arg(check.signer.isEmpty() ? QStringLiteral("an unknown signer") : check.signer,
                                    m_trust.publisher);
            co_return check;
        }
        check.trusted = true;
        co_return check;
    }

private:
    ProcessRunner *m_runner;
    InstallerTrust m_trust;
};

} // namespace

std::unique_ptr<InstallerSignatureVerifier> createInstallerSignatureVerifier(
    ProcessRunner *runner, InstallerTrust trust)
{
    return std::make_unique<OsslsigncodeVerifier>(runner, std::move(trust));
}

} // namespace velstrom
