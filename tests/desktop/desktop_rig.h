/*
 * Builds the tray service, startup gate and their collaborators for tests, without a real window
 * or process exit. Tests change the public members and call the tray or HUD, then read the effects
 * from the recording host, the HUD flags and the counters.
 */
#pragma once

#include "core/clock.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_overlay_prefs.h"
#include "desktop/desktop_single_instance.h"
#include "desktop/desktop_startup_gate.h"
#include "desktop/desktop_tray_service.h"
#include "fixtures/test_support.h"
#include "platform/xdg_autostart_service.h"
#include "recording_window_host.h"
#include "ui/velstrom_toast.h"

#include <memory>

namespace velstrom::testing {

// The window-visibility pieces wired as the application wires them, over a recording host.
struct DesktopRig {
    // Members are built in this order and destroyed in reverse. Objects that take an address, such
    // as locale with &prefs, must stay below what they point to.
    ManualClock clock;
    Preferences prefs {temporaryPreferencesPath()};
    VelstromLocale locale {&prefs};
    VelstromToast toasts {VelstromToast::Timings {}};
    RecordingWindowHost host;
    DesktopSingleInstance channel {&host};
    DesktopHudController hud;
    DesktopOverlayPrefs overlay {&prefs, &hud};
    UnavailableTaskbarPinService pin;
    int endedProcess = 0;
    std::unique_ptr<DesktopTrayService> tray;
    std::unique_ptr<DesktopStartupGate> gate;

    explicit DesktopRig(
        DesktopStartupGate::Options options = {}, EmbeddedAgentService *agent = nullptr, QString assetDir = {})
    {
        clock.set(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        channel.registerHandler();
        DesktopTrayService::Deps deps;
        deps.channel = &channel;
        deps.hud = &hud;
        deps.overlay = &overlay;
        deps.locale = &locale;
        deps.pin = &pin;
        deps.toasts = &toasts;
        deps.agent = agent;
        deps.assetDir = std::move(assetDir);
        // Counts requests to end the process, so the test run survives them. The lambda holds this
        // rig's address.
        deps.endProcess = [this] { ++endedProcess; };
        tray = std::make_unique<DesktopTrayService>(std::move(deps));
        tray->init();
        // The gate takes the raw tray pointer, so the tray must exist first; being declared last,
        // the gate is also destroyed first.
        gate = std::make_unique<DesktopStartupGate>(&channel, &hud, tray.get(), &clock, options);
    }
};

} // namespace velstrom::testing
