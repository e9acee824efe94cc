/*
 * Supplies the Windows services, both PowerShell-based; each receives the paths by value and the
 * caller's raw runner pointer, whose ownership is not transferred here.
 */
#include "platform/powershell_startup_service.h"
#include "platform/startup_integration.h"

namespace velstrom {

std::unique_ptr<WindowsStartupService> createNativeStartupService(ProcessRunner *runner, StartupPaths paths)
{
    return std::make_unique<PowerShellStartupService>(runner, std::move(paths));
}

std::unique_ptr<WindowsTaskbarPinService> createNativeTaskbarPinService(ProcessRunner *runner, StartupPaths paths)
{
    return std::make_unique<PowerShellTaskbarPinService>(runner, std::move(paths));
}

} // namespace velstrom
