#pragma once

#include "platform/agent_process_cleaner.h"

#include <QList>
#include <QSet>

namespace velstrom {

// Linux: reads /proc for processes and listening sockets and ends them with
// SIGKILL. Only processes of the current user are ever touched.
class LinuxAgentProcessCleaner final : public AgentProcessCleaner {
public:
    struct Markers {
        // Executable file names of agent processes.
        QStringList executableNames = {QStringLiteral("VelstromAgent"), QStringLiteral("VelstromSensorHost")};
        // An argument naming this script marks an agent process.
        QString scriptName = QStringLiteral("velstrom_agent.py");
    };

    LinuxAgentProcessCleaner();
    explicit LinuxAgentProcessCleaner(Markers markers);

    QCoro::Task<> killOrphanAgentProcesses() override;
    QCoro::Task<> killListenersOnPort(quint16 port, std::optional<qint64> keepPid) override;
    QCoro::Task<> forceKillTree(qint64 pid) override;

    // Process ids of this user's agent processes (never this process).
    QList<qint64> orphanAgentPids() const;
    // Process ids of this user holding a socket that listens on exactly `port`.
    static QList<qint64> listeningPids(quint16 port);
    // Socket inodes listening on `port` in the text of /proc/net/tcp or tcp6.
    static QSet<quint64> listeningInodes(const QByteArray &procNetTcp, quint16 port);

private:
    Markers m_markers;
};

} // namespace velstrom
