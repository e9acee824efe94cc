/*
 * Holds back show requests until start-up is complete, then polls the host for pending focus
 * requests for a limited number of ticks. Requests arriving before markReady() are kept as a flag
 * and replayed there; later ones go straight to the tray service.
 */
#include "desktop/desktop_startup_gate.h"

#include "core/clock.h"
#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_single_instance.h"
#include "desktop/desktop_tray_service.h"

namespace velstrom {

DesktopStartupGate::DesktopStartupGate(DesktopSingleInstance *channel, DesktopHudController *hud,
    DesktopTrayService *tray, const Clock *clock, Options options, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_hud(hud)
    , m_tray(tray)
    , m_clock(clock)
    , m_options(options)
{
    m_drainTimer.setInterval(m_options.drainInterval);
    connect(&m_drainTimer, &QTimer::timeout, this, [this] {
        drainPendingFocus();
        if (++m_ticks >= m_options.drainTicks)
            m_drainTimer.stop();
    });
    connect(m_channel, &DesktopSingleInstance::showRequested, this, &DesktopStartupGate::showMainWindowWhenReady);
}

void DesktopStartupGate::markReady()
{
    if (m_ready)
        return;
    m_ready = true;
    // Taken before the first drain, which measures the grace period from it.
    m_readyAt = m_clock->now();
    m_channel->setStartupReadyNative();
    drainPendingFocus();
    m_ticks = 0;
    m_drainTimer.start();
    // Several early requests share one flag, so they lead to a single show.
    if (m_pendingShow) {
        m_pendingShow = false;
        m_tray->showMainWindow();
    }
}

void DesktopStartupGate::showMainWindowWhenReady()
{
    if (m_ready)
        m_tray->showMainWindow();
    else
        m_pendingShow = true;
}

void DesktopStartupGate::drainPendingFocus()
{
    if (!m_channel->consumePendingFocusNative())
        return;
    const bool windowShown = !m_hud->trayOnly() && m_hud->mainWindowOpen();
    // With the default 12000 ms grace, a request found 3000 ms after readiness is dropped if the
    // window is shown, while one found at 12000 ms is honoured.
    if (windowShown && m_readyAt.msecsTo(m_clock->now()) < m_options.ownLaunchGrace.count())
        return; // the launch that started this process
    if (windowShown && !m_hud->gamingHud())
        m_tray->focusIfOpen();
    else
        m_tray->showMainWindow();
}

} // namespace velstrom
