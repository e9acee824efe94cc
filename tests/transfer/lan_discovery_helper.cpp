// Runs one LAN discovery inside whatever network namespace it is started in
// and prints the PCs found as a JSON array. The scope is confined to the
// prefix given on the command line.
#include "core/http_client.h"
#include "transfer/lan_network_source.h"
#include "transfer/lan_pc_discovery.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>

#include <cstdio>

using namespace velstrom;

// Turns the command line into a scope, starts one discovery from the event loop and quits once its
// result is printed. Without a prefix there is nothing to scan and only beacons can find a PC.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption prefix(
        QStringLiteral("prefix"), QStringLiteral("Subnet prefix to scan."), QStringLiteral("a.b.c"));
    const QCommandLineOption beaconPort(
        QStringLiteral("beacon-port"), QStringLiteral("Beacon port."), QStringLiteral("port"));
    const QCommandLineOption timeout(QStringLiteral("timeout-ms"), QStringLiteral("Deadline."), QStringLiteral("ms"));
    parser.addOptions({prefix, beaconPort, timeout});
    // process() ends the program with an error on an unknown option, so the code below sees only
    // the three declared ones.
    parser.process(app);

    ConfinedLanNetworkSource::Scope scope;
    scope.prefixes = parser.isSet(prefix) ? QStringList {parser.value(prefix)} : QStringList {};
    scope.beaconBindAddress = QHostAddress(QHostAddress::AnyIPv4);
    scope.beaconPort = static_cast<quint16>(parser.value(beaconPort).toUInt());
    ConfinedLanNetworkSource source(scope);

    QNetworkAccessManager network;
    // Requests must go straight to the scanned address; a proxy would take them off the network
    // being tested.
    network.setProxy(QNetworkProxy::NoProxy);
    HttpClient http(&network);
    LanPcDiscovery discovery(&http, &source);

    // The coroutine uses main's locals by reference after its first suspension. The lambda and
    // those locals must therefore live until app.exec() returns, which they do as variables of
    // main.
    auto run = [&]() -> QCoro::Task<> {
        const QList<DiscoveredPc> found
            = co_await discovery.discoverLanPcs(std::chrono::milliseconds(parser.value(timeout).toInt()));
        QJsonArray out;
        for (const DiscoveredPc &pc : found) {
            out.append(QJsonObject {{QStringLiteral("ip"), pc.ip}, {QStringLiteral("port"), pc.port},
                {QStringLiteral("agent_id"), pc.agentId}, {QStringLiteral("hostname"), pc.hostname}});
        }
        // One line of compact JSON is the whole output. The caller parses everything printed, so
        // any extra text here would break its parsing.
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    // Started from the loop because quit() has no effect before exec() is running; a discovery
    // that finished earlier would leave the program waiting forever.
    QTimer::singleShot(0, &app, [&] { run(); });
    return app.exec();
}
