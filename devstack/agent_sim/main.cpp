// velstrom-agent-sim: a PC agent for development and tests, on 127.0.0.1.

#include "agent_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

bool isLoopbackUrl(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

void registerWithRelay(QNetworkAccessManager *network, const QUrl &relay, const QString &agentId, quint16 port)
{
    QUrl url = relay;
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QStringLiteral("/_relay/register"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(5000);
    const QJsonObject body {{QStringLiteral("agent_id"), agentId},
        {QStringLiteral("base"), QStringLiteral("http://127.0.0.1:%1").arg(port)}};
    QNetworkReply *reply = network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // A relay that is not there is not our problem: the agent works locally.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velstrom-agent-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated Velstrom PC agent on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port to listen on (default 5000, or $VELSTROM_AGENT_PORT; 0: a free port)."),
        QStringLiteral("port"));
    const QCommandLineOption idOption(
        QStringLiteral("agent-id"), QStringLiteral("The agent id (default: a random one)."), QStringLiteral("id"));
    const QCommandLineOption tokenOption(
        QStringLiteral("token"), QStringLiteral("The agent token (default: a random one)."), QStringLiteral("token"));
    const QCommandLineOption relayOption(QStringLiteral("relay"),
        QStringLiteral("Register with the development relay at <url> (loopback only)."), QStringLiteral("url"));
    const QCommandLineOption macroWaitOption(QStringLiteral("macro-wait-scale"),
        QStringLiteral("Macro waits last their length times <factor> (default 1)."), QStringLiteral("factor"));
    parser.addOptions({portOption, idOption, tokenOption, relayOption, macroWaitOption});
    // The supervisor passes the agent script's path, as for the real agent.
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("Ignored (the agent script's path)."));
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        // Started by the supervisor: end with it, as a killed desktop's
        // development agent must not keep holding the agent port.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() == 1)
            return 0;
    }

    QString portText = parser.value(portOption);
    if (portText.isEmpty())
        portText = qEnvironmentVariable("VELSTROM_AGENT_PORT", QStringLiteral("5000"));
    bool portOk = false;
    const uint port = portText.toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "velstrom-agent-sim: invalid port \"%s\"\n", qPrintable(portText));
        return 2;
    }

    velstrom::sim::AgentSim::Options options;
    options.agentId = parser.isSet(idOption) ? parser.value(idOption) : QStringLiteral("sim-") + randomHex(4);
    const bool tokenGiven = parser.isSet(tokenOption);
    options.token = tokenGiven ? parser.value(tokenOption) : randomHex(16);

    if (parser.isSet(macroWaitOption)) {
        bool scaleOk = false;
        options.macroWaitScale = parser.value(macroWaitOption).toDouble(&scaleOk);
        if (!scaleOk || !(options.macroWaitScale >= 0) || options.macroWaitScale > 100) {
            std::fprintf(stderr, "velstrom-agent-sim: invalid --macro-wait-scale \"%s\"\n",
                qPrintable(parser.value(macroWaitOption)));
            return 2;
        }
    }

    velstrom::sim::AgentSim sim(options);
    if (!sim.listen(static_cast<quint16>(port))) {
        std::fprintf(
            stderr, "velstrom-agent-sim: cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(sim.errorString()));
        return 1;
    }
    std::printf("velstrom-agent-sim listening on http://127.0.0.1:%u\n", unsigned(sim.port()));
    std::printf("agent id: %s\n", qPrintable(sim.agentId()));
    // The token is shown on a terminal only: under the supervisor this output
    // goes to the agent's log file.
    if (::isatty(STDOUT_FILENO))
        std::printf("token: %s\n", qPrintable(sim.token()));
    else
        std::printf("token: (hidden; set one with --token)\n");
    std::fflush(stdout);

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    if (parser.isSet(relayOption)) {
        const QUrl relay(parser.value(relayOption), QUrl::StrictMode);
        if (isLoopbackUrl(relay))
            registerWithRelay(&network, relay, sim.agentId(), sim.port());
        else
            std::fprintf(stderr, "velstrom-agent-sim: relay %s is not on this machine; not registering\n",
                qPrintable(relay.toString()));
    }
    return app.exec();
}
