/*
 * Command-line entry of the development cloud: it parses and checks the options, starts a
 * DevCloudServer with them and runs the Qt event loop. A refused option value ends the program
 * with exit code 2 and a failed start with 1, both with a message on stderr. Once the server has
 * started, its origin is printed on stdout, where a calling script can pick it up.
 */
#include "dev_cloud_server.h"

#include "core/clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

using velstrom::devcloud::DevCloudOptions;
using velstrom::devcloud::DevCloudServer;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Part of the AppDataLocation path, so it has to be set before the default data folder is
    // worked out below.
    QCoreApplication::setApplicationName(QStringLiteral("velstrom-devcloud"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Velstrom development cloud on loopback."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
        QStringLiteral("N"), QStringLiteral("8787"));
    const QCommandLineOption data(QStringLiteral("data"),
        QStringLiteral("Data folder (SQLite file, objects, signing key)."), QStringLiteral("DIR"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("One line per request on stderr."));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"), QStringLiteral("ID token lifetime in seconds."),
        QStringLiteral("SECONDS"), QStringLiteral("3600"));
    // The default comes to 104857600 bytes, 100 MiB.
    const QCommandLineOption maxUpload(QStringLiteral("max-upload-bytes"),
        QStringLiteral("Largest object a client may upload."), QStringLiteral("BYTES"),
        QString::number(100LL * 1024 * 1024));
    const QCommandLineOption project(QStringLiteral("project"), QStringLiteral("Cloud project id."),
        QStringLiteral("ID"), QStringLiteral("velstrom-dev"));
    const QCommandLineOption dbKey(QStringLiteral("hosted-db-key"),
        QStringLiteral("The hosted database's anonymous key."), QStringLiteral("KEY"),
        QStringLiteral("development-anon-key"));
    const QCommandLineOption enumeration(QStringLiteral("email-enumeration-protection"),
        QStringLiteral("Answer INVALID_LOGIN_CREDENTIALS instead of EMAIL_NOT_FOUND / INVALID_PASSWORD."));
    const QCommandLineOption discordSession(QStringLiteral("discord-session-seconds"),
        QStringLiteral("How long a Discord sign-in session waits for the browser."), QStringLiteral("SECONDS"),
        QStringLiteral("600"));
    const QCommandLineOption agentUrl(QStringLiteral("agent-url"),
        QStringLiteral("The PC agent \"orvoChat\" reads the PC's figures from (loopback only)."), QStringLiteral("URL"),
        QStringLiteral("http://127.0.0.1:5000"));
    parser.addOptions(
        {port, data, verbose, lifetime, maxUpload, project, dbKey, enumeration, discordSession, agentUrl});
    // Handles --help and unknown options itself by ending the program, so the code below sees a
    // command line that parsed.
    parser.process(app);

    QTextStream err(stderr);
    DevCloudOptions options;
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    // toUInt() already refuses negative numbers and text. The upper bound must be tested before
    // the narrowing cast: 65536 would become 0, which means any free port.
    if (!ok || portValue > 65535) {
        err << "velstrom-devcloud: --port takes a number from 0 to 65535\n";
        return 2;
    }
    options.port = static_cast<quint16>(portValue);
    options.dataDir = parser.isSet(data)
        ? parser.value(data)
        : QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("data"));
    options.verbose = parser.isSet(verbose);
    // ok is shared by the number options and overwritten by each conversion, so it has to be
    // tested before the next one.
    options.tokenLifetimeSeconds = parser.value(lifetime).toInt(&ok);
    if (!ok || options.tokenLifetimeSeconds <= 0) {
        err << "velstrom-devcloud: --token-lifetime takes a positive number of seconds\n";
        return 2;
    }
    options.maxUploadBytes = parser.value(maxUpload).toLongLong(&ok);
    if (!ok || options.maxUploadBytes <= 0) {
        err << "velstrom-devcloud: --max-upload-bytes takes a positive number\n";
        return 2;
    }
    options.projectId = parser.value(project);
    options.hostedDbKey = parser.value(dbKey);
    options.emailEnumerationProtection = parser.isSet(enumeration);
    options.discordSessionSeconds = parser.value(discordSession).toInt(&ok);
    if (!ok || options.discordSessionSeconds <= 0) {
        err << "velstrom-devcloud: --discord-session-seconds takes a positive number of seconds\n";
        return 2;
    }

    options.agentUrl = QUrl(parser.value(agentUrl));
    // QHostAddress parses literal addresses and looks up no names, so a host written as
    // "localhost" gives a null address and is refused.
    if (!options.agentUrl.isValid() || options.agentUrl.scheme() != QStringLiteral("http")
        || !QHostAddress(options.agentUrl.host()).isLoopback()) {
        err << "velstrom-devcloud: --agent-url takes an http address on 127.0.0.1\n";
        return 2;
    }

    // Declared before the server that is given it, so it is destroyed after it.
    velstrom::SystemClock clock;
    DevCloudServer server(options, clock);
    QString error;
    if (!server.start(&error)) {
        err << "velstrom-devcloud: " << error << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "velstrom-devcloud listening on " << server.origin() << '\n';
    // Two buffers lie between this text and the reader, the stream's and that of stdio. A piped
    // stdout is not flushed at line ends, and a parent process waiting for the line would
    // otherwise hang.
    out.flush();
    std::fflush(stdout);
    return app.exec();
}
