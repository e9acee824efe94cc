/*
 * Backs the desktop window: page navigation and routes, account texts, the agent's online state
 * and the running game. start() loads the settings, syncs the HUD and begins polling; stop() ends
 * the polling and drops the listeners start() added. A changed poll answer travels from
 * fetchRunningGame() to syncHud(), which passes the game and overlay state to the HUD controller.
 * The overlay, hud and sidebar pointers must be set before start(), which uses them unchecked.
 */
#include "desktop/desktop_shell.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "agent/app_memory.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "cloud/cloud_account.h"
#include "core/l10n/velstrom_locale.h"
#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_overlay_prefs.h"
#include "desktop/desktop_sidebar_prefs.h"
#include "desktop/desktop_single_instance.h"
#include "desktop/desktop_tray_service.h"
#include "social/profile_photo_service.h"
#include "social/profile_service.h"

#include <QJsonDocument>
#include <QQmlEngine>

#include <exception>

namespace velstrom {

namespace {
// Becomes null by itself when the shell is destroyed, so it never dangles.
QPointer<DesktopShell> g_instance;
}

DesktopShell::DesktopShell(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // Sets the interval only; ticking begins in start().
    m_pollTimer.setInterval(m_deps.runningGamePoll);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { QCoro::connect(fetchRunningGame(), this, [] {}); });
    if (m_deps.locale)
        connect(m_deps.locale, &VelstromLocale::localeChanged, this, &DesktopShell::pageKeysChanged);
    if (m_deps.pcData)
        connect(m_deps.pcData, &PcDataService::statsChanged, this, [this] {
            // Every stats poll publishes; the avatar's dot changes only with the verdict.
            const bool online = agentOnline();
            if (online == m_agentOnline)
                return;
            m_agentOnline = online;
            Q_EMIT agentOnlineChanged();
        });
    // Name, e-mail and avatar are worked out from the profile, the photo and the account together,
    // so a change in any of these sends the same signal.
    if (m_deps.profile)
        connect(m_deps.profile, &ProfileService::profileChanged, this, &DesktopShell::accountChanged);
    if (m_deps.photo)
        connect(m_deps.photo, &ProfilePhotoService::uploadingBytesChanged, this, &DesktopShell::accountChanged);
    if (m_deps.account)
        connect(m_deps.account, &CloudAccount::authStateChanged, this, &DesktopShell::accountChanged);
    if (m_deps.hud)
        connect(m_deps.hud, &DesktopHudController::gamingHudChanged, this, &DesktopShell::hudOnlyChanged);
    // Switching the overlay off while the card shows can emit hudOnlyChanged twice, once for the
    // setting and once for the HUD.
    connect(this, &DesktopShell::overlayEnabledChanged, this, &DesktopShell::hudOnlyChanged);
}

DesktopShell::~DesktopShell() = default;

void DesktopShell::setInstance(DesktopShell *instance)
{
    g_instance = instance;
}

DesktopShell *DesktopShell::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    // Keeps the QML engine from deleting a shell that C++ owns.
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

void DesktopShell::start()
{
    // Runs before enabledChanged is connected below, so the flag is copied and announced by hand
    // here.
    m_deps.overlay->load();
    m_overlayEnabled = m_deps.overlay->enabled();
    Q_EMIT overlayEnabledChanged();
    syncHud();
    m_deps.sidebar->load();
    // Asks at once; the timer's first tick comes only after a full interval.
    QCoro::connect(fetchRunningGame(), this, [] {});
    m_pollTimer.start();
    // The handles are kept so that stop() can remove these connections and leave the constructor's
    // in place.
    m_listeners << connect(
        m_deps.overlay, &DesktopOverlayPrefs::enabledChanged, this, &DesktopShell::onOverlayEnabledChanged);
    m_listeners << connect(m_deps.overlay, &DesktopOverlayPrefs::requestOpenSettingsChanged, this,
        [this] { navigate(DesktopNavId::overlay); });
    m_listeners << connect(m_deps.hud, &DesktopHudController::mainWindowOpenChanged, this, &DesktopShell::syncHud);
}

void DesktopShell::setInterfaceReady()
{
    if (m_interfaceReady)
        return;
    m_interfaceReady = true;
    Q_EMIT interfaceReadyChanged();
}

void DesktopShell::stop()
{
    m_pollTimer.stop();
    for (const QMetaObject::Connection &listener : std::as_const(m_listeners))
        disconnect(listener);
    m_listeners.clear();
}

QVariantList DesktopShell::navItems() const
{
    QVariantList items;
    for (const DesktopNavItem &item : DesktopNav::all())
        items << item.toVariantMap();
    return items;
}

QStringList DesktopShell::pageKeys() const
{
    // The language is part of each key, such as "home@en", so a change of language changes every
    // key.
    const QString language = m_deps.locale ? m_deps.locale->locale() : QStringLiteral("en");
    QStringList keys;
    for (const DesktopNavItem &item : DesktopNav::all())
        keys << item.value + QLatin1Char('@') + language;
    return keys;
}

QString DesktopShell::displayName() const
{
    // The profile's name wins over the one from setAccount(). After setAccount() the last fallback
    // is not reached, since an empty name is stored there as "User".
    if (m_deps.profile && m_deps.profile->profile() && !m_deps.profile->profile()->displayName.isEmpty())
        return m_deps.profile->profile()->displayName;
    if (!m_accountName.isEmpty())
        return m_accountName;
    return QStringLiteral("Account");
}

QString DesktopShell::email() const
{
    if (!m_accountEmail.isEmpty())
        return m_accountEmail;
    return m_deps.account ? m_deps.account->email() : QString();
}

QString DesktopShell::avatarInitial() const
{
    // Trimmed first, so " anna" gives "A" and a name of blanks gives "V".
    const QString name = displayName().trimmed();
    return name.isEmpty() ? QStringLiteral("V") : name.left(1).toUpper();
}

QString DesktopShell::avatarSource() const
{
    // A picture being uploaded comes before the stored address, so the new one shows straight
    // away.
    if (m_deps.photo && !m_deps.photo->uploadingBytes().isEmpty())
        return m_deps.photo->uploadingDataUrl();
    if (m_deps.profile && m_deps.profile->profile())
        return m_deps.profile->profile()->photoUrl;
    return {};
}

bool DesktopShell::agentOnline() const
{
    if (!m_deps.pcData)
        return false;
    const QVariant online = m_deps.pcData->statsMap().value(QStringLiteral("online"));
    // The type is checked because toBool() would also accept a number such as 1 or the text
    // "true".
    return online.typeId() == QMetaType::Bool && online.toBool();
}

void DesktopShell::setAccount(QString name, QString email)
{
    m_accountName = name.isEmpty() ? QStringLiteral("User") : std::move(name);
    m_accountEmail = std::move(email);
    Q_EMIT accountChanged();
}

void DesktopShell::registerPage(DesktopNavId destination, QUrl url)
{
    m_pages.insert(DesktopNav::index(destination), std::move(url));
}

void DesktopShell::registerOverlayCard(QUrl url)
{
    if (url == m_overlayCardUrl)
        return;
    m_overlayCardUrl = std::move(url);
    Q_EMIT overlayCardUrlChanged();
}

QUrl DesktopShell::pageUrl(int index) const
{
    // An index without a registered page gives an empty QUrl.
    return m_pages.value(index);
}

void DesktopShell::registerRoute(const QString &route, QUrl url)
{
    m_routes.insert(route, std::move(url));
    // The route may have been opened before its page was registered; the repeated signal makes
    // readers fetch the address.
    if (route == m_route)
        Q_EMIT routeChanged();
}

void DesktopShell::openRoute(const QString &route)
{
    // Asking for the open route again does nothing, so profileRouteRequested is not repeated
    // either.
    if (route == m_route)
        return;
    m_route = route;
    Q_EMIT routeChanged();
    if (route == profileRoute)
        Q_EMIT profileRouteRequested();
}

void DesktopShell::navigate(DesktopNavId destination)
{
    // A destination replaces whatever route was open over the pages.
    closeRoute();
    // Choosing the current destination again still closes the route, and for home still starts the
    // rescan below.
    if (destination != m_selected) {
        m_selected = destination;
        Q_EMIT selectedChanged();
    }
    // Every visit to home asks the agent to rescan the apps, without waiting.
    if (destination == DesktopNavId::home && m_deps.catalog) {
        QCoro::connect(m_deps.catalog->refresh(false, true), this, [] {});
    }
}

void DesktopShell::navigateTo(int index)
{
    // An index outside the table, such as 16, leaves the page and the route as they are.
    if (const std::optional<DesktopNavId> id = DesktopNav::fromIndex(index))
        navigate(*id);
}

void DesktopShell::navigateToValue(const QString &value)
{
    if (const std::optional<DesktopNavId> id = DesktopNav::fromValue(value))
        navigate(*id);
}

void DesktopShell::minimizeWindow()
{
    if (m_deps.channel)
        m_deps.channel->minimizeNative();
}

void DesktopShell::toggleMaximizeWindow()
{
    if (m_deps.channel)
        m_deps.channel->toggleMaximizeNative();
}

void DesktopShell::closeToTray()
{
    if (m_deps.tray)
        m_deps.tray->hideToTray(false);
}

void DesktopShell::confirmSignOut(bool stillShown)
{
    if (!stillShown)
        return;
    QCoro::connect(signOut(), this, [] {});
}

QCoro::Task<> DesktopShell::signOut()
{
    // A second call while the first still waits returns here, so the sign-out runs once and
    // signedOut is emitted once.
    if (m_signingOut)
        co_return;
    m_signingOut = true;
    QPointer<DesktopShell> guard(this);
    try {
        // The supplied sign-out sequence takes the place of the plain account sign-out; the two
        // never both run.
        if (m_deps.signOutUser)
            co_await m_deps.signOutUser();
        else if (m_deps.account)
            co_await m_deps.account->signOut();
    } catch (const std::exception &) {
        // Signing out locally still clears the profile below.
    }
    // Needed before any member is touched, as the shell may have gone during the wait.
    if (!guard)
        co_return;
    if (m_deps.profile)
        m_deps.profile->clear();
    // Reset before the signal, so a slot may start a new sign-out.
    m_signingOut = false;
    Q_EMIT signedOut();
}

QCoro::Task<> DesktopShell::fetchRunningGame()
{
    if (!m_deps.api)
        co_return;
    QPointer<DesktopShell> guard(this);
    try {
        const HttpResponse response
            = co_await m_deps.api->getFirst(AgentEndpoints::runningGame, std::chrono::seconds(3));
        // An answer other than 200 is treated like a failed request and keeps the last known game.
        if (!guard || response.status != 200)
            co_return;
        // A body that is not a JSON object becomes an empty one, which reads as no game running.
        const QJsonObject game = QJsonDocument::fromJson(response.body).object();
        // Equal answers end here, so a steady game does not signal or sync on each poll.
        if (AppMemory::mapsEqual(game, m_runningGame))
            co_return;
        // Taken before the new game is stored, to spot the moment of starting. Going from not
        // running to running shows the overlay; a later change within the same game only syncs, so
        // it does not undo a tray-only state chosen meanwhile.
        const bool wasRunning = gameRunning();
        m_runningGame = game;
        Q_EMIT runningGameChanged();
        if (gameRunning() && !wasRunning && m_overlayEnabled)
            m_deps.hud->showOverlayOverGame(true);
        syncHud();
    } catch (const std::exception &) {
        // The last known game stays.
    }
}

bool DesktopShell::gameRunning() const
{
    // A missing field, 1 or "true" counts as not running.
    const QJsonValue running = m_runningGame.value(QStringLiteral("running"));
    return running.isBool() && running.toBool();
}

void DesktopShell::syncHud()
{
    m_deps.hud->sync(gameRunning(), m_overlayEnabled);
}

void DesktopShell::onOverlayEnabledChanged()
{
    m_overlayEnabled = m_deps.overlay->enabled();
    Q_EMIT overlayEnabledChanged();
    // With a game running, the overlay takes over at once, which also clears the tray-only and
    // main-window flags.
    if (m_overlayEnabled && gameRunning())
        m_deps.hud->showOverlayOverGame(true);
    // Leaving the card brings the window back, unless the user sent it to the tray.
    else if (!m_overlayEnabled && !m_deps.hud->mainWindowOpen() && !m_deps.hud->trayOnly() && m_deps.tray)
        m_deps.tray->showMainWindow();
    // Comes last so that it decides on the flags as the branches left them. It also covers
    // switching on without a game: with the main window closed, the card appears.
    syncHud();
}

} // namespace velstrom
