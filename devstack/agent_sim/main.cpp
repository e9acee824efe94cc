// velstrom-agent-sim: a PC agent for development and tests, on 127.0.0.1.

#include "agent_sim.h"
#include "sim_beacon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Fills the buffer in 32-bit words, so bytes must be a multiple of 4: bytes / 4 rounds down, and
// the array starts uninitialized. The text has two digits per byte, so 4 gives the 8 digits after
// "sim-" and 16 gives a token of 32.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

// Judges the URL by its text, without a name lookup: http or https, with "localhost" or a loopback
// address literal such as ::1 as its host. Another host name gives a null QHostAddress and is
// refused, even if it would resolve to this machine.
bool isLoopbackUrl(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// Posts the agent's id and local base URL once and returns without waiting; the request proceeds
// when the event loop runs. The answer is not read, and there is no second try.
void registerWithRelay(QNetworkAccessManager *network, const QUrl &relay, const QString &agentId, quint16 port)
{
    QUrl url = relay;
    // One trailing slash is dropped before the path is added, so the base paths "/dev" and "/dev/"
    // both give "/dev/_relay/register".
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QStringLiteral("/_relay/register"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A relay that accepts the connection but stays silent is cut off after 5 seconds. That also
    // emits finished, so the reply is still deleted.
    request.setTransferTimeout(5000);
    const QJsonObject body {{QStringLiteral("agent_id"), agentId},
        {QStringLiteral("base"), QStringLiteral("http://127.0.0.1:%1").arg(port)}};
    QNetworkReply *reply = network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // A relay that is not there is not our problem: the agent works locally.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace

// Reads and checks the options, opens the server, then adds the optional relay registration and
// beacon, which both need the port the server got. Returns 2 for an option value it refuses and 1
// when it cannot listen. A refused relay URL is the milder case: it is reported and the agent runs
// on.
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
    const QCommandLineOption listenOption(QStringLiteral("listen"),
        QStringLiteral("Address to listen on (default 127.0.0.1; tests give their own namespace's address)."),
        QStringLiteral("address"));
    const QCommandLineOption hostnameOption(QStringLiteral("hostname"),
        QStringLiteral("Host name the agent reports (default: this machine's)."), QStringLiteral("name"));
    const QCommandLineOption beaconPortOption(QStringLiteral("beacon-port"),
        QStringLiteral("Send a LAN beacon every second to this UDP port (default: no beacon)."),
        QStringLiteral("port"));
    const QCommandLineOption beaconInterfaceOption(QStringLiteral("beacon-interface"),
        QStringLiteral("Broadcast beacons on this interface (default: to 127.0.0.1 only)."), QStringLiteral("name"));
    const QCommandLineOption beaconIntervalOption(QStringLiteral("beacon-interval-ms"),
        QStringLiteral("Milliseconds between beacons (default 1000)."), QStringLiteral("ms"));
    const QCommandLineOption filesOption(QStringLiteral("files-dir"),
        QStringLiteral("Folder for received files and the transfer history (default: a temporary folder)."),
        QStringLiteral("dir"));
    const QCommandLineOption cloudOption(QStringLiteral("cloud"),
        QStringLiteral("The development cloud that confirms transfer grants (loopback only)."), QStringLiteral("url"));
    const QCommandLineOption steadyOption(QStringLiteral("steady"),
        QStringLiteral("Serve the first figures read for the whole run (a quiet PC, for idle measurements)."));
    const QCommandLineOption extraGamesOption(QStringLiteral("extra-games"),
        QStringLiteral("Add <n> made-up games to the catalog (a large library, for benchmarks)."), QStringLiteral("n"),
        QStringLiteral("0"));
    const QCommandLineOption orvoOption(QStringLiteral("orvo"),
        QStringLiteral("How /orvo/chat answers: ok, stall or a failure status such as 503."), QStringLiteral("MODE"),
        QStringLiteral("ok"));
    const QCommandLineOption phoneDelayOption(QStringLiteral("phone-delay-ms"),
        QStringLiteral("How long the phone takes to act on a queued SMS, call or photo request."), QStringLiteral("ms"),
        QStringLiteral("800"));
    const QCommandLineOption phoneNotifyOption(QStringLiteral("phone-notify-interval-ms"),
        QStringLiteral("The simulated phone receives a notification this often (default 5000; 0: never)."),
        QStringLiteral("MS"), QStringLiteral("5000"));
    parser.addOption(phoneNotifyOption);
    parser.addOption(extraGamesOption);
    parser.addOptions({portOption, idOption, tokenOption, relayOption, macroWaitOption, listenOption, hostnameOption,
        beaconPortOption, beaconInterfaceOption, beaconIntervalOption, filesOption, cloudOption, steadyOption,
        orvoOption, phoneDelayOption});
    // The supervisor passes the agent script's path, as for the real agent.
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("Ignored (the agent script's path)."));
    // Handles --help and unknown options by ending the process itself, so the code below sees only
    // options declared above.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        // Started by the supervisor: end with it, as a killed desktop's
        // development agent must not keep holding the agent port.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that ends after the prctl call. If the supervisor
        // was gone before it, this process already belongs to pid 1 and no signal would come, so
        // it leaves now.
        if (::getppid() == 1)
            return 0;
    }

    // The port option has no parser default, so an empty text means it was not given and the
    // environment is asked next. The 5000 stands in only for an unset variable; one set to an
    // empty text fails the number check below.
    QString portText = parser.value(portOption);
    if (portText.isEmpty())
        portText = qEnvironmentVariable("VELSTROM_AGENT_PORT", QStringLiteral("5000"));
    bool portOk = false;
    const uint port = portText.toUInt(&portOk);
    // Texts such as "-1" or "50x" clear portOk, while 70000 parses and fails the range test. What
    // passes fits in 16 bits, so the cast at listen() loses nothing.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "velstrom-agent-sim: invalid port \"%s\"\n", qPrintable(portText));
        return 2;
    }

    velstrom::sim::AgentSim::Options options;
    // Set before the files folder, whose default path ends in this id. With a random id each run
    // gets another folder; a fixed --agent-id leads back to the same folder and the history stored
    // there.
    options.agentId = parser.isSet(idOption) ? parser.value(idOption) : QStringLiteral("sim-") + randomHex(4);
    const bool tokenGiven = parser.isSet(tokenOption);
    options.token = tokenGiven ? parser.value(tokenOption) : randomHex(16);
    options.hostname = parser.value(hostnameOption);
    options.filesFolder = parser.isSet(filesOption)
        ? parser.value(filesOption)
        : QDir::temp().filePath(QStringLiteral("velstrom-agent-sim/") + options.agentId);
    if (parser.isSet(cloudOption)) {
        // Strict mode makes a malformed URL invalid instead of repairing it, and isLoopbackUrl()
        // then refuses it. The option is checked before the server starts, so a wrong cloud ends
        // the program.
        const QUrl cloud(parser.value(cloudOption), QUrl::StrictMode);
        if (!isLoopbackUrl(cloud)) {
            std::fprintf(stderr, "velstrom-agent-sim: cloud %s is not on this machine\n", qPrintable(cloud.toString()));
            return 2;
        }
        options.cloud = cloud;
    }
    if (parser.isSet(listenOption)) {
        // Takes an address literal, not a name: "localhost" gives a null address and ends the
        // program. Without the option the default in Options stays.
        options.listenAddress = QHostAddress(parser.value(listenOption));
        if (options.listenAddress.isNull()) {
            std::fprintf(
                stderr, "velstrom-agent-sim: invalid address \"%s\"\n", qPrintable(parser.value(listenOption)));
            return 2;
        }
    }
    options.steadyFigures = parser.isSet(steadyOption);
    // toInt() gives 0 for text that is not a number, so a mistyped count means no extra games and
    // not an error. Numbers outside the range move to its nearest end: -5 becomes 0 and 200000
    // becomes 100000.
    options.extraGames = std::clamp(parser.value(extraGamesOption).toInt(), 0, 100000);
    // Same rule as above: text that is not a number gives 0, so no delay. The 800 applies when the
    // option is left out, as the parser supplies it.
    options.phoneDelayMs = std::clamp(parser.value(phoneDelayOption).toInt(), 0, 60000);
    // Negative intervals count as 0, which the option's text gives as never.
    options.phoneNotificationIntervalMs = qMax(0, parser.value(phoneNotifyOption).toInt());
    if (const auto orvo = velstrom::devstack::OrvoMode::parse(parser.value(orvoOption))) {
        options.orvoMode = *orvo;
    } else {
        std::fprintf(stderr, "velstrom-agent-sim: --orvo takes ok, stall or a status from 400 to 599\n");
        return 2;
    }

    if (parser.isSet(macroWaitOption)) {
        bool scaleOk = false;
        options.macroWaitScale = parser.value(macroWaitOption).toDouble(&scaleOk);
        if (!scaleOk || !(options.macroWaitScale >= 0) || options.macroWaitScale > 100) {
            std::fprintf(stderr, "velstrom-agent-sim: invalid --macro-wait-scale \"%s\"\n",
                qPrintable(parser.value(macroWaitOption)));
            return 2;
        }
    }

    // Built after the checks above, so a refused value in them never opens a port. Declared before
    // the network manager and the beacon, so it is destroyed after them.
    velstrom::sim::AgentSim sim(options);
    if (!sim.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "velstrom-agent-sim: cannot listen on %s:%u: %s\n",
            qPrintable(sim.listenAddress().toString()), port, qPrintable(sim.errorString()));
        return 1;
    }
    std::printf("velstrom-agent-sim listening on http://%s:%u\n", qPrintable(sim.listenAddress().toString()),
        unsigned(sim.port()));
    std::printf("agent id: %s\n", qPrintable(sim.agentId()));
    // The token is shown on a terminal only: under the supervisor this output
    // goes to the agent's log file.
    if (::isatty(STDOUT_FILENO))
        std::printf("token: %s\n", qPrintable(sim.token()));
    else
        std::printf("token: (hidden; set one with --token)\n");
    // Output to a file or pipe is fully buffered, and exec() below keeps the process running, so
    // without this flush the lines could stay unseen until the agent ends.
    std::fflush(stdout);

    QNetworkAccessManager network;
    // The relay is on this machine, so a proxy set for the application must not get the request.
    network.setProxy(QNetworkProxy::NoProxy);
    if (parser.isSet(relayOption)) {
        // Checked after listen(), because the registration carries sim.port(): with --port 0 the
        // number is not known earlier.
        const QUrl relay(parser.value(relayOption), QUrl::StrictMode);
        if (isLoopbackUrl(relay))
            registerWithRelay(&network, relay, sim.agentId(), sim.port());
        else
            std::fprintf(stderr, "velstrom-agent-sim: relay %s is not on this machine; not registering\n",
                qPrintable(relay.toString()));
    }

    // Stays empty without --beacon-port. It is declared at this level so that the beacon lives
    // until exec() returns; inside the block it would be destroyed before its timer could fire.
    std::unique_ptr<velstrom::sim::SimBeacon> beacon;
    if (parser.isSet(beaconPortOption)) {
        velstrom::sim::SimBeacon::Options beaconOptions;
        const uint beaconPort = parser.value(beaconPortOption).toUInt();
        const int interval = parser.isSet(beaconIntervalOption) ? parser.value(beaconIntervalOption).toInt() : 1000;
        // toUInt() and toInt() give 0 for text that is not a number, so the tests for 0 also catch
        // a mistyped port or interval.
        if (beaconPort == 0 || beaconPort > 65535 || interval <= 0) {
            std::fprintf(stderr, "velstrom-agent-sim: invalid beacon port or interval\n");
            return 2;
        }
        beaconOptions.beaconPort = static_cast<quint16>(beaconPort);
        beaconOptions.interfaceName = parser.value(beaconInterfaceOption);
        beaconOptions.intervalMs = interval;
        // Id, port and host name come from the running agent and not from the options, so the
        // beacon announces what the agent really uses, such as the port chosen for --port 0.
        beaconOptions.agentId = sim.agentId();
        beaconOptions.agentPort = sim.port();
        beaconOptions.hostname = sim.hostname();
        beacon = std::make_unique<velstrom::sim::SimBeacon>(beaconOptions);
        QString beaconError;
        // The first datagram goes out inside start(); the later ones wait for the event loop. A
        // named interface without a broadcast address ends the program here, although the server
        // is already listening.
        if (!beacon->start(&beaconError)) {
            std::fprintf(stderr, "velstrom-agent-sim: %s\n", qPrintable(beaconError));
            return 2;
        }
    }
    // The beacon timer and the relay request make progress only from here on, as both depend on
    // the event loop.
    return app.exec();
}
