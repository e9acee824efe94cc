#pragma once

#include "platform/agent_process_cleaner.h"

#include <QList>

namespace velstrom {

// Windows: "taskkill", a PowerShell process query and "netstat". Built on every
// platform (it only composes argument lists) so its commands can be checked.
class WindowsAgentProcessCleaner final : public AgentProcessCleaner {
public:
    explicit WindowsAgentProcessCleaner(ProcessRunner *runner);

    QCoro::Task<> killOrphanAgentProcesses() override;
    QCoro::Task<> killListenersOnPort(quint16 port, std::optional<qint64> keepPid) override;
    QCoro::Task<> forceKillTree(qint64 pid) override;

    // Process ids listening on exactly `port` in "netstat -ano -p TCP" output.
    static QList<qint64> listeningPids(const QByteArray &netstatOutput, quint16 port);

    static const QString orphanAgentScript;

private:
    ProcessRunner *m_runner;
};

} // namespace velstrom
