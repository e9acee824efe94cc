/*
 * Builds the shell, tray, overlay and gaming-form window over one set of shared services, so tests
 * can drive them together in a real window. The constructor links the objects by pointer,
 * publishes the instances that QML uses and creates no window. load() then starts the shell,
 * creates the scene and attaches its window to the host, so whatever looks up items must run after
 * it. Game and tray actions change the shared DesktopHudController, and tests read the outcome
 * from the window, the shell and the card. The item lookups search the loaded scene by object name
 * and give null where nothing matches.
 */
#pragma once

#include "core/clock.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_overlay_prefs.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_sidebar_prefs.h"
#include "desktop/desktop_single_instance.h"
#include "desktop/desktop_splash.h"
#include "desktop/desktop_tray_service.h"
#include "desktop/overlay/hud_window.h"
#include "desktop/overlay/overlay_settings_model.h"
#include "desktop/overlay/stats_overlay_model.h"
#include "fixtures/quick_window_driver.h"
#include "fixtures/test_support.h"
#include "platform/quick_window_host.h"
#include "platform/xdg_autostart_service.h"
#include "ui/app_language.h"
#include "ui/velstrom_toast.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace velstrom::testing {

// The name "shellView" is what pageItem() looks up. The background turns transparent while the
// shell shows the gaming form, since the window is then no larger than the card. Reduced motion is
// bound on for the whole scene.
inline const char kOverlayScene[] = R"(
import QtQuick
import Velstrom.Ui
import Velstrom.Desktop
Window {
    width: 1280; height: 720; visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    color: DesktopShell.hudOnly ? "transparent" : Theme.pageBackground
    Binding { target: Theme; property: "reducedMotion"; value: true }
    DesktopShellView { objectName: "shellView"; anchors.fill: parent }
    ToastHost { anchors.fill: parent; z: 1000 }
}
)";

// The shell, the tray and the overlay wired as the application wires them,
// over the real window host and a real window.
struct OverlayRig {
    // Members are destroyed in reverse order, so every object is declared after those it points
    // to: the host after the clock, the models after the preferences and the HUD controller.
    ManualClock clock;
    Preferences prefs {temporaryPreferencesPath()};
    VelstromLocale locale {&prefs};
    AppLanguage language {&locale};
    // Short toasts: a test sees each confirmation in turn.
    VelstromToast toasts {VelstromToast::Timings {
        std::chrono::milliseconds(40), std::chrono::milliseconds(40), std::chrono::milliseconds(100)}};
    QuickWindowHost host {nullptr, &clock};
    DesktopSingleInstance channel {&host};
    DesktopHudController hud;
    DesktopOverlayPrefs overlay {&prefs, &hud};
    DesktopSidebarPrefs sidebar {&prefs};
    DesktopSplash splash {&host, [] { return true; }};
    UnavailableTaskbarPinService pin;
    // These are pointers because their dependencies are gathered in the constructor body. The
    // shell needs the finished tray, and the card needs the shell, tray, settings and HUD window.
    std::unique_ptr<DesktopTrayService> tray;
    std::unique_ptr<DesktopShell> shell;
    std::unique_ptr<OverlaySettingsModel> settings;
    std::unique_ptr<HudWindow> hudWindow;
    std::unique_ptr<StatsOverlayModel> card;
    QQmlEngine engine;
    // Declared after the engine that creates its contents, so the window would be destroyed first
    // even without the destructor's reset.
    std::unique_ptr<QQuickWindow> window;

    // Callers use extra for fields the rig does not fill, such as api and runningGamePoll. Without
    // pcData the card and the shell run with no agent figures.
    explicit OverlayRig(DesktopShell::Deps extra = {}, PcDataService *pcData = nullptr)
    {
        channel.registerHandler();
        DesktopTrayService::Deps trayDeps;
        trayDeps.channel = &channel;
        trayDeps.hud = &hud;
        trayDeps.overlay = &overlay;
        trayDeps.locale = &locale;
        trayDeps.pin = &pin;
        trayDeps.toasts = &toasts;
        tray = std::make_unique<DesktopTrayService>(std::move(trayDeps));
        tray->init();

        // The rig's own pointers are written over extra, so a pcData set there is replaced by the
        // second argument, even when that is null.
        DesktopShell::Deps deps = std::move(extra);
        deps.pcData = pcData;
        deps.overlay = &overlay;
        deps.hud = &hud;
        deps.sidebar = &sidebar;
        deps.tray = tray.get();
        deps.channel = &channel;
        deps.splash = &splash;
        deps.locale = &locale;
        shell = std::make_unique<DesktopShell>(std::move(deps));
        shell->setAccount(QStringLiteral("Alex"), QStringLiteral("alex@example.com"));
        const QString qml = QStringLiteral("qrc:/qt/qml/Velstrom/Overlay/qml/");
        shell->registerPage(DesktopNavId::overlay, QUrl(qml + QStringLiteral("DesktopOverlayScreen.qml")));
        shell->registerOverlayCard(QUrl(qml + QStringLiteral("OverlayLayer.qml")));

        settings = std::make_unique<OverlaySettingsModel>(&overlay, &prefs, &locale, &toasts);
        QuickWindowHost *windowHost = &host;
        // The window is asked for at call time, because none exists until load() attaches one.
        hudWindow = std::make_unique<HudWindow>(&hud, [windowHost] { return windowHost->window(); });
        StatsOverlayModel::Deps cardDeps;
        cardDeps.pcData = pcData;
        cardDeps.shell = shell.get();
        cardDeps.prefs = &overlay;
        cardDeps.hud = &hud;
        cardDeps.tray = tray.get();
        cardDeps.locale = &locale;
        cardDeps.window = hudWindow.get();
        cardDeps.settings = settings.get();
        card = std::make_unique<StatsOverlayModel>(cardDeps);

        // The instances are static and belong to the whole process, so a later rig takes them
        // over. They are set before load(), whose scene already reads DesktopShell while it is
        // created.
        DesktopShell::setInstance(shell.get());
        AppLanguage::setInstance(&language);
        VelstromToast::setInstance(&toasts);
        OverlaySettingsModel::setInstance(settings.get());
        StatsOverlayModel::setInstance(card.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        splash.expandToMain();
    }

    ~OverlayRig()
    {
        shell->stop();
        window.reset();
        // The toast host went with the window and ended any exit animation;
        // the dismissal waiting for it resumes while the toast still exists.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    }

    // Gives false if the scene cannot be created or its window is not exposed in time. Tests check
    // this before touching any item.
    bool load()
    {
        shell->start();
        window = createSceneWindow(engine, kOverlayScene);
        if (!window)
            return false;
        host.attachWindow(window.get());
        window->setPosition(100, 100);
        return QTest::qWaitForWindowExposed(window.get());
    }

    // Needs a window, so load() must have succeeded or the test must have set one itself.
    QQuickItem *item(const QString &name) const { return window->findChild<QQuickItem *>(name); }
    // An item of a page: pages are the shell's delegates, found through the view.
    QQuickItem *pageItem(DesktopNavId destination, const QString &name) const
    {
        QVariant page;
        QMetaObject::invokeMethod(item(QStringLiteral("shellView")), "pageAt", Q_RETURN_ARG(QVariant, page),
            Q_ARG(QVariant, DesktopNav::index(destination)));
        QObject *root = page.value<QObject *>();
        // An invalid answer from pageAt converts to a null root, so a page that does not exist
        // gives null.
        return root ? root->findChild<QQuickItem *>(name) : nullptr;
    }
    // The card of the form on screen: the floating one or the gaming form's.
    QQuickItem *cardItem() const { return cardPart(QStringLiteral("statsOverlayCard")); }
    // Looks inside the overlay layer that is active now, so the same name finds the part in either
    // form. While the forms change over it can give null, which is why callers poll for it.
    QQuickItem *cardPart(const QString &name) const
    {
        // The loop's host is a loader's object name and hides the rig's window host. The gaming
        // form is tried first.
        for (const QString &host : {QStringLiteral("hudOverlay"), QStringLiteral("floatingOverlay")}) {
            const QQuickItem *loader = item(host);
            auto *layer = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
            // A loader counts when it has built its item and is still active; otherwise the next
            // one is tried.
            if (layer && loader->property("active").toBool())
                return layer->findChild<QQuickItem *>(name);
        }
        return nullptr;
    }
    // The area the floating card lies on: everything below the title bar.
    QQuickItem *layer() const
    {
        QQuickItem *c = cardItem();
        return c ? c->parentItem() : nullptr;
    }
};

} // namespace velstrom::testing
