/*
 * Builds the shortcut chain from the backends enabled at build time, with the portal tried before
 * X11. With neither enabled the list is empty, and the chain reports the shortcut unavailable once
 * started.
 */
#include "desktop/overlay/global_shortcut.h"

#if VELSTROM_HAVE_DBUS
#include "desktop/overlay/portal_global_shortcut.h"
#endif
#if VELSTROM_HAVE_XCB
#include "desktop/overlay/x11_global_shortcut.h"
#endif

namespace velstrom {

std::unique_ptr<GlobalShortcut> GlobalShortcut::createNative(QObject *parent)
{
    std::vector<std::unique_ptr<GlobalShortcut>> backends;
#if VELSTROM_HAVE_DBUS
    backends.push_back(std::make_unique<PortalGlobalShortcut>());
#endif
#if VELSTROM_HAVE_XCB
    backends.push_back(std::make_unique<X11GlobalShortcut>());
#endif
    return std::make_unique<GlobalShortcutChain>(std::move(backends), parent);
}

} // namespace velstrom
