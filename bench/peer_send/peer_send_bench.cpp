// Sends one large file to velstrom-agent-sim over loopback the way a
// desktop-to-desktop send does (multipart, streamed from disk), then sends
// the same bytes over a raw loopback TCP connection to a sink child that also
// writes them to disk. Reports both throughputs, their ratio (goal >= 0.9)
// and how much the peak resident memory grew during the send (goal < 30 MB).
//
// Both are sent several times, taking turns, and the medians compared.
//
//   bench_peer_send [--megabytes 1024] [--rounds 5] [--folder DIR]
//   bench_peer_send --sink PORT FILE   (the raw TCP receiver; started by the bench)

#include "agent/agent_api.h"
#include "agent/agent_credentials.h"
#include "bench_support.h"
#include "core/http_client.h"
#include "core/velstrom_env.h"
#include "transfer/agent_file_upload.h"
#include "transfer/file_transfer_result.h"
#include "transfer/peer_desktop_transfer_service.h"
#include "transfer/transfer_progress.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

using namespace velstrom;
using namespace velstrom::bench;

namespace {

const QString token = QStringLiteral("bench-token-0123456789");

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// "0.71 0.95 0.60": each send's seconds, so that the spread shows beside the median.
QByteArray eachOf(const QList<double> &values)
{
    QByteArray text;
    for (double value : values)
        text += QByteArray::number(value, 'f', 2) + ' ';
    return text.trimmed();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// CPU seconds (user + system) another process has used so far.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command name, which may itself hold spaces.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// CPU seconds the children that have ended so far used.
double endedChildrenCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void makeFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 % 251);
    for (qint64 left = bytes; left > 0; left -= block.size())
        file.write(block.constData(), qMin<qint64>(left, block.size()));
}

// The raw receiver: accepts one connection and writes what arrives to FILE.
int runSink(quint16 port, const QString &path)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, port))
        return 1;
    std::printf("sink listening %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, &out] { out.write(socket->readAll()); });
        QObject::connect(socket, &QTcpSocket::disconnected, [socket, &out] {
            out.write(socket->readAll());
            out.close();
            QCoreApplication::quit();
        });
    });
    return QCoreApplication::exec();
}

// Writes `bytes` from the file to a raw loopback socket; the seconds it took
// until the sink had everything and closed.
double rawSend(const QString &sinkProgram, const QString &source, const QString &target)
{
    QProcess sink;
    sink.start(sinkProgram, {QStringLiteral("--sink"), QStringLiteral("0"), target});
    sink.waitForReadyRead(10000);
    const quint16 port = QString::fromUtf8(sink.readAllStandardOutput()).section(u' ', 2).trimmed().toUShort();
    QFile in(source);
    in.open(QIODevice::ReadOnly);
    QTcpSocket socket;
    QElapsedTimer timer;
    timer.start();
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(5000);
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        socket.write(chunk);
        while (socket.bytesToWrite() > (4 << 20))
            socket.waitForBytesWritten(1000);
    }
    while (socket.bytesToWrite() > 0)
        socket.waitForBytesWritten(1000);
    socket.disconnectFromHost();
    sink.waitForFinished(600000);
    return timer.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--sink"))
        return runSink(args.at(2).toUShort(), args.at(3));

    qint64 megabytes = 1024;
    int rounds = 5;
    QString folder;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--megabytes"))
            megabytes = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--folder"))
            folder = args.at(i + 1);
    }
    QTemporaryDir scratch(folder.isEmpty() ? QDir::temp().filePath(QStringLiteral("peer-send-XXXXXX"))
                                           : QDir(folder).filePath(QStringLiteral("peer-send-XXXXXX")));
    const qint64 bytes = megabytes * 1024 * 1024;
    const QString source = scratch.filePath(QStringLiteral("source.bin"));
    makeFile(source, bytes);

    QProcess sim;
    const QString base = startSimulator(sim,
        {QStringLiteral("--agent-id"), QStringLiteral("bench-pc"), QStringLiteral("--token"), token,
            QStringLiteral("--files-dir"), scratch.filePath(QStringLiteral("agent"))});
    if (base.isEmpty()) {
        std::fprintf(stderr, "the agent simulator did not start\n");
        return 1;
    }

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    HttpClient http(&network);
    VelstromEnv env(QUrl(QStringLiteral("http://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9")), base);
    NoCredentials credentials;
    AgentApi api(&http, &env, &credentials);
    PeerDesktopTransferService peers({&http, &api, &env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    TransferProgress progress;

    PeerDesktopTransferService::PeerTarget target;
    target.peerName = QStringLiteral("Bench");
    target.agentId = QStringLiteral("bench-pc");
    target.token = token;
    target.routes = {{TransferRouteKind::P2p, base, std::nullopt}};
    const QString received = scratch.filePath(QStringLiteral("agent/received/source.bin"));
    const QString rawTarget = scratch.filePath(QStringLiteral("raw.bin"));
    const qint64 rssBefore = statusKb("VmRSS");

    // One peer send: its seconds, or a negative figure when it failed or the
    // file arrived damaged.
    auto peerSend = [&](double *senderCpu, double *agentCpu) {
        const double simCpuBefore = cpuSeconds(sim.processId());
        const double ownCpuBefore = processCpuSeconds();
        std::optional<FileTransferResult> result;
        QElapsedTimer timer;
        timer.start();
        auto run = [&]() -> QCoro::Task<> {
            result = co_await peers.uploadPeer(PickedUpload::fromFile(source), target, &progress);
            QCoreApplication::quit();
        };
        QTimer::singleShot(0, &app, [&] { run(); });
        app.exec();
        const double seconds = timer.elapsed() / 1000.0;
        *agentCpu += cpuSeconds(sim.processId()) - simCpuBefore;
        *senderCpu += processCpuSeconds() - ownCpuBefore;
        const bool intact = result && result->ok && QFileInfo(received).size() == bytes;
        QFile::remove(received);
        return intact ? seconds : -1.0;
    };

    // The sends take turns, each round in the other order, so that the page
    // cache and the disk's write-back weigh on both alike.
    QList<double> peerSeconds;
    QList<double> rawSeconds;
    double senderCpu = 0;
    double agentCpu = 0;
    double sinkCpu = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            ::sync();
            if ((round + turn) % 2 == 0) {
                const double seconds = peerSend(&senderCpu, &agentCpu);
                if (seconds < 0) {
                    std::fprintf(stderr, "the send failed or the file arrived damaged\n");
                    return 1;
                }
                peerSeconds.append(seconds);
            } else {
                const double sinkCpuBefore = endedChildrenCpuSeconds();
                rawSeconds.append(rawSend(args.at(0), source, rawTarget));
                sinkCpu += endedChildrenCpuSeconds() - sinkCpuBefore;
                QFile::remove(rawTarget);
            }
        }
    }
    const qint64 peakGrowthKb = statusKb("VmHWM") - rssBefore;
    sim.kill();
    sim.waitForFinished(3000);

    const double peer = median(peerSeconds);
    const double raw = median(rawSeconds);
    const double mb = double(bytes) / (1024 * 1024);
    const double ratio = raw / peer;
    std::printf(
        "file: %lld MiB, %d rounds (medians), received intact every time\n", static_cast<long long>(megabytes), rounds);
    std::printf("peer send: %.2f s, %.0f MiB/s (each: %s)\n", peer, mb / peer, eachOf(peerSeconds).constData());
    std::printf("  CPU per send: sender %.2f s, receiving agent %.2f s\n", senderCpu / rounds, agentCpu / rounds);
    std::printf("raw loopback TCP: %.2f s, %.0f MiB/s (each: %s)\n", raw, mb / raw, eachOf(rawSeconds).constData());
    std::printf("  CPU per send: receiving sink %.2f s\n", sinkCpu / rounds);
    std::printf("throughput ratio: %.2f (goal >= 0.90) %s\n", ratio, ratio >= 0.9 ? "ok" : "BELOW GOAL");
    std::printf("peak resident growth: %.1f MB (goal < 30 MB) %s\n", peakGrowthKb / 1024.0,
        peakGrowthKb < 30 * 1024 ? "ok" : "ABOVE GOAL");
    return 0;
}
