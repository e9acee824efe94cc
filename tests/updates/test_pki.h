/*
 * Builds a throwaway certificate tree and signed test installers, so that signature checks can run
 * against real certificates. The TestPki constructor writes the extension file first, then makes
 * two roots and the signers under them; each step depends on files left by an earlier one in the
 * same temporary folder. A caller must see that ok is true before asking for an installer. The
 * openssl and osslsigncode command line tools do the cryptographic work, started through one
 * helper that waits for each to end.
 */
#pragma once

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace velstrom::testing {

// Must name the same CN and O as the "publisher" subject in the constructor, which openssl takes
// in slash form: "/CN=.../O=...".
inline const QString testPublisher = QStringLiteral("CN=Velstrom Test Publisher, O=Velstrom Test");

// Runs a tool of the test setup with an argument list; fails the test when it fails.
inline bool runTool(const QString &program, const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    // A tool that cannot be started, runs longer than 60 seconds or returns a nonzero code gives
    // false, with its error output in the log.
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}

// A test root, the expected publisher and another publisher under it, and
// a root nobody trusts, all made with the openssl tool at test time.
struct TestPki {
    // The keys and certificates live as long as this object, because QTemporaryDir deletes the
    // folder when destroyed. Anything holding a path from here must not outlive it.
    QTemporaryDir dir;
    // Stays false when the extension file cannot be opened or a certificate step fails.
    bool ok = false;

    QString path(const QString &name) const { return dir.filePath(name); }

    bool makeRoot(const QString &name)
    {
        // With -nodes the key is written without a passphrase, so neither openssl nor the signing
        // tool stops to ask for one.
        return runTool(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
            dir.path());
    }
    bool makeSigner(const QString &name, const QString &subject, const QString &root)
    {
        // First makes a key and a request, then lets the root sign it. The root's .pem and .key
        // must exist by then, and so must ext.cnf.
        return runTool(QStringLiteral("openssl"),
                   {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                       QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"), subject},
                   dir.path())
            && runTool(QStringLiteral("openssl"),
                {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                    QStringLiteral("-CA"), root + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                    root + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), QStringLiteral("ext.cnf")},
                dir.path());
    }

    TestPki()
    {
        QFile ext(path(QStringLiteral("ext.cnf")));
        if (!ext.open(QIODevice::WriteOnly))
            return;
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n");
        // Closing flushes the text to disk before openssl, a separate process, reads it.
        ext.close();
        // The chain stops at the first failure. "other" has the right root but the wrong name;
        // "impostor" has the right name but the wrong root, so name and chain can be tested apart.
        ok = makeRoot(QStringLiteral("root")) && makeRoot(QStringLiteral("stranger"))
            && makeSigner(QStringLiteral("publisher"), QStringLiteral("/CN=Velstrom Test Publisher/O=Velstrom Test"),
                QStringLiteral("root"))
            && makeSigner(
                QStringLiteral("other"), QStringLiteral("/CN=Someone Else/O=Velstrom Test"), QStringLiteral("root"))
            && makeSigner(QStringLiteral("impostor"), QStringLiteral("/CN=Velstrom Test Publisher/O=Velstrom Test"),
                QStringLiteral("stranger"));
    }

    // A test installer: a shell script that writes its arguments to `marker`,
    // signed by `signer`.
    QByteArray signedInstaller(const QString &signer, const QString &marker) const
    {
        // File names depend on the signer alone, so a second call for the same signer replaces the
        // first one's files. An empty result means that a step failed.
        const QString plain = path(QStringLiteral("plain-%1.ps1").arg(signer));
        const QString signedPath = path(QStringLiteral("signed-%1.ps1").arg(signer));
        QFile script(plain);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        // The marker path stands inside single quotes in the script, so it must not contain one
        // itself.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" > '" + marker.toUtf8() + "'\n");
        script.close();
        // Removes the output of an earlier call, so the bytes read below come from this signing
        // run.
        QFile::remove(signedPath);
        if (!runTool(QStringLiteral("osslsigncode"),
                {QStringLiteral("sign"), QStringLiteral("-certs"), signer + QStringLiteral(".pem"),
                    QStringLiteral("-key"), signer + QStringLiteral(".key"), QStringLiteral("-in"), plain,
                    QStringLiteral("-out"), signedPath},
                dir.path()))
            return {};
        QFile file(signedPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace velstrom::testing
