/*
 * Wires the stats overlay together from parts owned by the desktop runtime and the context. The
 * settings model and the gaming form's window are built first, because the card model borrows
 * both. Both models are then published to QML, and the page and the card layer are registered with
 * the shell.
 */
#include "app/overlay_runtime.h"

#include "app/app_context.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_splash.h"
#include "desktop/desktop_tray_service.h"
#include "desktop/overlay/global_shortcut.h"
#include "desktop/overlay/hud_window.h"
#include "desktop/overlay/overlay_settings_model.h"
#include "desktop/overlay/stats_overlay_model.h"
#include "platform/quick_window_host.h"

namespace velstrom {

OverlayRuntime::OverlayRuntime(AppContext &context, DesktopRuntime &desktop, Options options, QObject *parent)
    : QObject(parent)
    , m_settings(std::make_unique<OverlaySettingsModel>(
          &desktop.overlay(), &context.preferences(), &context.locale(), &context.toasts()))
{
    // The lambda asks the host at each call instead of keeping a window pointer, so it follows
    // whatever window the host has at that moment.
    QuickWindowHost *host = &desktop.host();
    m_hudWindow = std::make_unique<HudWindow>(&desktop.hud(), [host] { return host->window(); });
    // The splash growing into the main window re-shapes it; a gaming form already shown stays.
    connect(&desktop.splash(), &DesktopSplash::expandedChanged, m_hudWindow.get(), &HudWindow::normalFormChanged);

    StatsOverlayModel::Deps card;
    card.pcData = &context.pcData();
    card.shell = &desktop.shell();
    card.prefs = &desktop.overlay();
    card.hud = &desktop.hud();
    card.tray = &desktop.tray();
    card.locale = &context.locale();
    card.window = m_hudWindow.get();
    card.settings = m_settings.get();
    // The card is declared after the settings and the window in the class, so it is destroyed
    // before the objects it points to.
    m_card = std::make_unique<StatsOverlayModel>(card);

    OverlaySettingsModel::setInstance(m_settings.get());
    StatsOverlayModel::setInstance(m_card.get());
    const QString qml = QStringLiteral("qrc:/qt/qml/Velstrom/Overlay/qml/");
    desktop.shell().registerPage(DesktopNavId::overlay, QUrl(qml + QStringLiteral("DesktopOverlayScreen.qml")));
    desktop.shell().registerOverlayCard(QUrl(qml + QStringLiteral("OverlayLayer.qml")));

    // With the option off nothing is created and shortcut() returns null. When on, the signal is
    // connected before start(), so no activation can come before its receiver.
    if (options.globalShortcut) {
        m_shortcut = GlobalShortcut::createNative();
        DesktopTrayService *tray = &desktop.tray();
        connect(m_shortcut.get(), &GlobalShortcut::activated, tray, &DesktopTrayService::toggleOverlay);
        m_shortcut->start();
    }
}

OverlayRuntime::~OverlayRuntime()
{
    // Runs before the members are destroyed, so QML is not left with pointers to dead models.
    StatsOverlayModel::setInstance(nullptr);
    OverlaySettingsModel::setInstance(nullptr);
}

} // namespace velstrom
