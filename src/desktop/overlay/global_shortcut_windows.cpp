/*
 * Builds a shortcut chain whose single backend is the Windows one, so a failure there makes the
 * whole chain unavailable.
 */
#include "desktop/overlay/global_shortcut.h"
#include "desktop/overlay/windows_global_shortcut.h"

namespace velstrom {

std::unique_ptr<GlobalShortcut> GlobalShortcut::createNative(QObject *parent)
{
    std::vector<std::unique_ptr<GlobalShortcut>> backends;
    backends.push_back(std::make_unique<WindowsGlobalShortcut>());
    return std::make_unique<GlobalShortcutChain>(std::move(backends), parent);
}

} // namespace velstrom
