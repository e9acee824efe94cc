#pragma once

#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_overlay_prefs.h"
#include "desktop/desktop_sidebar_prefs.h"
#include "desktop/desktop_splash.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class AgentApi;
class CloudAccount;
class DesktopHudController;
class DesktopOverlayPrefs;
class DesktopSidebarPrefs;
class DesktopSingleInstance;
class DesktopSplash;
class DesktopTrayService;
class PcCatalogService;
class PcDataService;
class ProfilePhotoService;
class ProfileService;
class VelstromLocale;

// The desktop shell's state: the selected destination, the running game and
// the HUD it drives, the account header and the page keys of the page area.
class DesktopShell final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList navItems READ navItems CONSTANT)
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedValue READ selectedValue NOTIFY selectedChanged)
    // A page opened over the destinations ("profile"), empty when none is.
    Q_PROPERTY(QString route READ route NOTIFY routeChanged)
    Q_PROPERTY(QUrl routeUrl READ routeUrl NOTIFY routeChanged)
    Q_PROPERTY(QStringList pageKeys READ pageKeys NOTIFY pageKeysChanged)
    Q_PROPERTY(QVariantMap runningGame READ runningGameMap NOTIFY runningGameChanged)
    Q_PROPERTY(bool overlayEnabled READ overlayEnabled NOTIFY overlayEnabledChanged)
    // The window shows nothing but the stats card.
    Q_PROPERTY(bool hudOnly READ hudOnly NOTIFY hudOnlyChanged)
    Q_PROPERTY(QUrl overlayCardUrl READ overlayCardUrl NOTIFY overlayCardUrlChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(QString avatarInitial READ avatarInitial NOTIFY accountChanged)
    Q_PROPERTY(QString avatarSource READ avatarSource NOTIFY accountChanged)
    Q_PROPERTY(bool agentOnline READ agentOnline NOTIFY agentOnlineChanged)
    Q_PROPERTY(velstrom::DesktopSidebarPrefs *sidebar READ sidebar CONSTANT)
    Q_PROPERTY(velstrom::DesktopOverlayPrefs *overlay READ overlay CONSTANT)
    Q_PROPERTY(velstrom::DesktopHudController *hud READ hud CONSTANT)
    Q_PROPERTY(velstrom::DesktopSplash *splash READ splash CONSTANT)
    Q_PROPERTY(bool interfaceReady READ interfaceReady NOTIFY interfaceReadyChanged)
public:
    struct Deps {
        AgentApi *api = nullptr;
        PcCatalogService *catalog = nullptr;
        PcDataService *pcData = nullptr;
        DesktopOverlayPrefs *overlay = nullptr;
        DesktopHudController *hud = nullptr;
        DesktopSidebarPrefs *sidebar = nullptr;
        DesktopTrayService *tray = nullptr;
        DesktopSingleInstance *channel = nullptr;
        DesktopSplash *splash = nullptr;
        ProfileService *profile = nullptr;
        ProfilePhotoService *photo = nullptr;
        CloudAccount *account = nullptr;
        VelstromLocale *locale = nullptr;
        // Stops presence, marks the device offline and signs out of the account.
        std::function<QCoro::Task<>()> signOutUser;
        std::chrono::milliseconds runningGamePoll {5000};
    };

    explicit DesktopShell(Deps deps, QObject *parent = nullptr);
    ~DesktopShell() override;

    static void setInstance(DesktopShell *instance);
    static DesktopShell *create(QQmlEngine *, QJSEngine *);

    // The shell's creation: overlay and sidebar preferences, the first
    // running-game fetch and its periodic timer, the listeners.
    void start();
    void stop();
    // Start-up has built every service the views bind to.
    bool interfaceReady() const { return m_interfaceReady; }
    void setInterfaceReady();
    bool polling() const { return m_pollTimer.isActive(); }

    QVariantList navItems() const;
    int selected() const { return DesktopNav::index(m_selected); }
    DesktopNavId selectedId() const { return m_selected; }
    QString selectedValue() const { return DesktopNav::item(m_selected).value; }
    QStringList pageKeys() const;
    QJsonObject runningGame() const { return m_runningGame; }
    QVariantMap runningGameMap() const { return m_runningGame.toVariantMap(); }
    bool overlayEnabled() const { return m_overlayEnabled; }
    bool hudOnly() const { return m_deps.hud && m_deps.hud->gamingHud() && m_overlayEnabled; }
    // The stats card the shell lays over its pages and shows alone in the gaming form.
    QUrl overlayCardUrl() const { return m_overlayCardUrl; }
    void registerOverlayCard(QUrl url);
    QString displayName() const;
    QString email() const;
    QString avatarInitial() const;
    QString avatarSource() const;
    bool agentOnline() const;

    DesktopSidebarPrefs *sidebar() const { return m_deps.sidebar; }
    DesktopOverlayPrefs *overlay() const { return m_deps.overlay; }
    DesktopHudController *hud() const { return m_deps.hud; }
    DesktopSplash *splash() const { return m_deps.splash; }

    // The account the gate hands over: its name ("User" when it has none) and e-mail.
    void setAccount(QString name, QString email);

    // Screens of later work register here; unregistered destinations show the
    // "not yet available" page.
    void registerPage(DesktopNavId destination, QUrl url);
    Q_INVOKABLE QUrl pageUrl(int index) const;

    // Pages opened as a route over the destinations; a route without a
    // registered page shows its designed placeholder.
    static inline const QString profileRoute = QStringLiteral("profile");
    // The assistant over the current page, as a voice question opens it.
    static inline const QString assistantRoute = QStringLiteral("assistant");
    void registerRoute(const QString &route, QUrl url);
    QString route() const { return m_route; }
    QUrl routeUrl() const { return m_routes.value(m_route); }
    Q_INVOKABLE void openRoute(const QString &route);
    Q_INVOKABLE void openProfile() { openRoute(profileRoute); }
    Q_INVOKABLE void closeRoute() { openRoute({}); }

    void navigate(DesktopNavId destination);
    Q_INVOKABLE void navigateTo(int index);
    Q_INVOKABLE void navigateToValue(const QString &value);
    Q_INVOKABLE void minimizeWindow();
    Q_INVOKABLE void toggleMaximizeWindow();
    Q_INVOKABLE void closeToTray();
    // After the confirmation sheet; `stillShown` is false when the sidebar went away meanwhile.
    Q_INVOKABLE void confirmSignOut(bool stillShown = true);
    QCoro::Task<> signOut();
    QCoro::Task<> fetchRunningGame();

Q_SIGNALS:
    void selectedChanged();
    void routeChanged();
    void interfaceReadyChanged();
    void pageKeysChanged();
    void runningGameChanged();
    void overlayEnabledChanged();
    void hudOnlyChanged();
    void overlayCardUrlChanged();
    void accountChanged();
    void agentOnlineChanged();
    void profileRouteRequested();
    void signedOut();

private:
    void syncHud();
    void onOverlayEnabledChanged();
    bool gameRunning() const;

    Deps m_deps;
    DesktopNavId m_selected = DesktopNavId::home;
    QJsonObject m_runningGame;
    bool m_overlayEnabled = false;
    bool m_signingOut = false;
    bool m_interfaceReady = false;
    bool m_agentOnline = false;
    QString m_accountName = QStringLiteral("User");
    QString m_accountEmail;
    QHash<int, QUrl> m_pages;
    QHash<QString, QUrl> m_routes;
    QString m_route;
    QUrl m_overlayCardUrl;
    QTimer m_pollTimer;
    QList<QMetaObject::Connection> m_listeners;
};

} // namespace velstrom
