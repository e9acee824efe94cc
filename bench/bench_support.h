#pragma once

// What the benchmarks that drive velstrom-agent-sim share. Include after
// defining VELSTROM_AGENT_SIM_PATH (the benchmark's CMake target does).

#include "agent/agent_credentials.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <ctime>

namespace velstrom::bench {

// The simulator serves loopback callers without credentials.
class NoCredentials final : public AgentCredentials {
public:
    QCoro::Task<std::optional<QString>> agentToken() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> activeAgentId() override { co_return std::nullopt; }
};

// This process's resident set, from /proc; -1 when unreadable.
inline qint64 residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

inline double processCpuSeconds()
{
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Starts the simulator on a free loopback port; its base URL, or "" when it
// did not come up within 10 s.
inline QString startSimulator(QProcess &sim, const QStringList &extraArguments = {})
{
    sim.start(QStringLiteral(VELSTROM_AGENT_SIM_PATH),
        QStringList {QStringLiteral("--port"), QStringLiteral("0")} + extraArguments);
    static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && sim.state() != QProcess::NotRunning) {
        sim.waitForReadyRead(200);
        output += sim.readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

} // namespace velstrom::bench
