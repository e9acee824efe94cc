// velstrom-relay: the development relay on 127.0.0.1.

#include "relay_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Reads the options, starts the server and enters the event loop. The exit code is 2 for a bad
// port and 1 when listening fails.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velstrom-relay"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Forwards requests that name an agent in X-Velstrom-Agent-Id to that agent."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
        QStringLiteral("N"), QStringLiteral("8788"));
    const QCommandLineOption data(QStringLiteral("data"),
        QStringLiteral("Folder that keeps the agent registrations across restarts."), QStringLiteral("DIR"));
    parser.addOptions({port, data});
    // process() ends the program itself for --help and for unknown options.
    parser.process(app);

    QTextStream err(stderr);
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    // The range is checked before the cast to quint16, where 65536 would wrap to 0 and silently
    // mean a free port.
    if (!ok || portValue > 65535) {
        err << "velstrom-relay: --port takes a number from 0 to 65535\n";
        return 2;
    }
    velstrom::relay::RelayServer::Options options;
    options.port = static_cast<quint16>(portValue);
    options.dataDir = parser.value(data);
    velstrom::relay::RelayServer server(options);
    QString error;
    if (!server.listen(&error)) {
        err << "velstrom-relay: " << error << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "velstrom-relay listening on " << server.origin() << '\n';
    // Two buffers lie between here and the reader: the stream's own and the C library's, which
    // holds output back when stdout is a pipe. Without both flushes the line could stay unseen
    // while exec() runs.
    out.flush();
    std::fflush(stdout);
    return app.exec();
}
