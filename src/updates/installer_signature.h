#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>

namespace velstrom {

class ProcessRunner;

// Whether a downloaded installer carries a valid code signature of the
// expected publisher.
struct SignatureCheck {
    bool trusted = false;
    QString signer; // the signer's subject, when one could be read
    QString problem; // why it is not trusted
};

class InstallerSignatureVerifier {
public:
    virtual ~InstallerSignatureVerifier() = default;
    virtual QCoro::Task<SignatureCheck> verify(QString filePath) = 0;
};

struct InstallerTrust {
    // The publisher identity: a distinguished name ("CN=Velstrom, O=…");
    // every part named here must be in the signer's subject.
    QString publisher;
    // Linux only: a PEM file of the roots a signature must chain to; empty
    // for the system's bundle. Windows uses the system's own trust.
    QString trustAnchorsFile;
};

// This platform's check: Authenticode through the system on Windows,
// `osslsigncode verify` on Linux.
std::unique_ptr<InstallerSignatureVerifier> createInstallerSignatureVerifier(
    ProcessRunner *runner, InstallerTrust trust);

// True when the signer's subject holds every part of `publisher`. Both take
// "CN=a, O=b" or OpenSSL's "/CN=a/O=b" form.
bool subjectMatchesPublisher(const QString &subject, const QString &publisher);

} // namespace velstrom
