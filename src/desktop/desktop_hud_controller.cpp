/*
 * Decides from the overlay setting, the tray flag, the main window and the running game whether
 * the gaming form is on. The setters only record and announce a flag; the form follows at the next
 * sync(), which acts only when its answer differs from m_active.
 */
#include "desktop/desktop_hud_controller.h"

namespace velstrom {

void DesktopHudController::setGamingHud(bool on)
{
    if (on == m_gamingHud)
        return;
    m_gamingHud = on;
    Q_EMIT gamingHudChanged();
}

void DesktopHudController::setMainWindowOpen(bool open)
{
    if (open == m_mainWindowOpen)
        return;
    m_mainWindowOpen = open;
    Q_EMIT mainWindowOpenChanged();
}

void DesktopHudController::setTrayOnly(bool trayOnly)
{
    if (trayOnly == m_trayOnly)
        return;
    m_trayOnly = trayOnly;
    Q_EMIT trayOnlyChanged();
}

void DesktopHudController::sync(bool gameRunning, bool overlayEnabled)
{
    // With the overlay allowed, a closed main window turns the form on even without a game.
    bool wanted = false;
    if (!overlayEnabled || m_trayOnly)
        wanted = false;
    else if (!m_mainWindowOpen)
        wanted = true;
    else
        wanted = gameRunning;
    if (wanted && !m_active)
        enter();
    else if (!wanted && m_active)
        leave();
}

void DesktopHudController::showOverlayOverGame(bool overlayEnabled)
{
    if (!overlayEnabled)
        return;
    // Both flags must change before sync(), since trayOnly would make it answer no.
    setTrayOnly(false);
    setMainWindowOpen(false);
    sync(true, true);
}

bool DesktopHudController::onOverlayDisabled()
{
    // Read first, because leave() clears it.
    const bool wasActive = m_active;
    if (wasActive)
        leave();
    return wasActive;
}

void DesktopHudController::forceExit()
{
    if (m_active)
        leave();
}

void DesktopHudController::exitForTray()
{
    setGamingHud(false);
    m_active = false;
}

void DesktopHudController::markMainWindowHidden()
{
    setMainWindowOpen(false);
}

void DesktopHudController::enter()
{
    m_active = true;
    setGamingHud(true);
}

void DesktopHudController::leave()
{
    setGamingHud(false);
    m_active = false;
}

} // namespace velstrom
