/*
 * Builds the Linux cleaner and names the launchers tried on Linux. The runner is ignored, since
 * the Linux cleaner is made without one.
 */
#include "platform/agent_process_cleaner.h"
#include "platform/linux_agent_process_cleaner.h"

namespace velstrom {

std::unique_ptr<AgentProcessCleaner> AgentProcessCleaner::createNative(ProcessRunner *)
{
    return std::make_unique<LinuxAgentProcessCleaner>();
}

QStringList AgentLauncherNames::bundled()
{
    return {QStringLiteral("VelstromAgent"), QStringLiteral("python"), QStringLiteral("python3")};
}

QStringList AgentLauncherNames::searchPath()
{
    // Many distributions ship only "python3".
    return {QStringLiteral("python"), QStringLiteral("python3")};
}

} // namespace velstrom
