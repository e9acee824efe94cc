/*
 * Supplies the Linux services: the autostart-file implementation takes over the paths, while
 * pinning gets a stateless service that declines; neither uses the runner.
 */
#include "platform/startup_integration.h"
#include "platform/xdg_autostart_service.h"

namespace velstrom {

std::unique_ptr<WindowsStartupService> createNativeStartupService(ProcessRunner *, StartupPaths paths)
{
    return std::make_unique<XdgAutostartService>(std::move(paths));
}

std::unique_ptr<WindowsTaskbarPinService> createNativeTaskbarPinService(ProcessRunner *, StartupPaths)
{
    return std::make_unique<UnavailableTaskbarPinService>();
}

} // namespace velstrom
