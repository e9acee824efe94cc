/*
 * Builds the Windows cleaner, which is handed the process runner, and names the launchers tried on
 * Windows, with the .exe suffix in the bundled folder and without it on the search path.
 */
#include "platform/agent_process_cleaner.h"
#include "platform/windows_agent_process_cleaner.h"

namespace velstrom {

std::unique_ptr<AgentProcessCleaner> AgentProcessCleaner::createNative(ProcessRunner *runner)
{
    return std::make_unique<WindowsAgentProcessCleaner>(runner);
}

QStringList AgentLauncherNames::bundled()
{
    return {QStringLiteral("VelstromAgent.exe"), QStringLiteral("python.exe"), QStringLiteral("pythonw.exe")};
}

QStringList AgentLauncherNames::searchPath()
{
    return {QStringLiteral("python"), QStringLiteral("python3")};
}

} // namespace velstrom
