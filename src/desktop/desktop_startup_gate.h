#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace velstrom {

class Clock;
class DesktopHudController;
class DesktopSingleInstance;
class DesktopTrayService;

// Decides when a second launch may bring the window forward: nothing is shown
// on the host's request before start-up is complete, and the launch that
// started this process is not mistaken for a later one.
class DesktopStartupGate final : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds drainInterval {500};
        int drainTicks = 240; // two minutes of ticks
        std::chrono::milliseconds ownLaunchGrace {12000};
    };

    DesktopStartupGate(DesktopSingleInstance *channel, DesktopHudController *hud, DesktopTrayService *tray,
        const Clock *clock, Options options, QObject *parent = nullptr);

    bool ready() const { return m_ready; }
    bool pendingShow() const { return m_pendingShow; }
    bool draining() const { return m_drainTimer.isActive(); }

    void markReady();
    void showMainWindowWhenReady();
    void drainPendingFocus();

private:
    DesktopSingleInstance *m_channel;
    DesktopHudController *m_hud;
    DesktopTrayService *m_tray;
    const Clock *m_clock;
    Options m_options;
    bool m_ready = false;
    QDateTime m_readyAt;
    bool m_pendingShow = false;
    int m_ticks = 0;
    QTimer m_drainTimer;
};

} // namespace velstrom
