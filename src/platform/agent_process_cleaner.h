#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velstrom {

class ProcessRunner;

// Clears the way for a fresh PC agent: stale agent processes, other programs
// holding the agent port, and a child that would not end when asked. Each
// platform does this with its own means behind this one interface; every
// operation ends quietly on failure.
class AgentProcessCleaner {
public:
    virtual ~AgentProcessCleaner() = default;

    // Kills agent processes left over from earlier runs, with their children.
    virtual QCoro::Task<> killOrphanAgentProcesses() = 0;
    // Kills every process listening on exactly `port`, except `keepPid`.
    virtual QCoro::Task<> killListenersOnPort(quint16 port, std::optional<qint64> keepPid) = 0;
    // Forced end of a process and its children.
    virtual QCoro::Task<> forceKillTree(qint64 pid) = 0;

    // The cleaner of the platform this build runs on.
    static std::unique_ptr<AgentProcessCleaner> createNative(ProcessRunner *runner);
};

// Which launchers the agent folder may hold, and the interpreter to fall back
// to, for the platform this build runs on.
struct AgentLauncherNames {
    // Looked for in order in the "python" sub-folder of the agent folder.
    static QStringList bundled();
    // Looked for in order on the search path when the folder holds none.
    static QStringList searchPath();
};

} // namespace velstrom
