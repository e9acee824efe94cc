/*
 * Turns application states and main window visibility into lifecycle events that steer the device
 * registry: resumed starts the heartbeat and touches the client, while hidden, paused or detached
 * stops it and marks the device offline. The constructor hooks up the application first, then the
 * window, then notification setup. Both sources call lifecycleChanged() directly, so the latest
 * event decides.
 */
#include "account/post_login_bootstrap.h"

#include "account/device_registry_service.h"
#include "agent/notification_service.h"

#include <QGuiApplication>
#include <QWindow>

#include <QCoroTask>

namespace velstrom {

namespace {

PostLoginBootstrap::Lifecycle lifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return PostLoginBootstrap::Lifecycle::resumed;
    case Qt::ApplicationInactive:
        return PostLoginBootstrap::Lifecycle::inactive;
    case Qt::ApplicationHidden:
        return PostLoginBootstrap::Lifecycle::hidden;
    case Qt::ApplicationSuspended:
        return PostLoginBootstrap::Lifecycle::paused;
    }
    return PostLoginBootstrap::Lifecycle::inactive;
}

// Registration waits until init() has finished; an exception from init() skips it.
QCoro::Task<> startNotifications(NotificationService *notifications)
{
    co_await notifications->init();
    co_await notifications->registerFcmWithAgent();
}

} // namespace

PostLoginBootstrap::PostLoginBootstrap(
    DeviceRegistryService *registry, NotificationService *notifications, QWindow *window, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_notifications(notifications)
{
    observeApplication();
    if (window && isHidden(window))
        observeWindow(window); // hidden from the start: no heartbeat, the row goes offline
    else {
        // Started directly, not through lifecycleChanged(), so touchMobileClient() is not called
        // here; observing a visible window sends no event either.
        m_registry->startPresenceHeartbeat();
        if (window)
            observeWindow(window);
    }
    if (m_notifications)
        QCoro::connect(startNotifications(m_notifications), this, [] {});
}

// Only stops the heartbeat and does not mark the device offline. The registry must still be alive
// here.
PostLoginBootstrap::~PostLoginBootstrap()
{
    m_registry->stopPresenceHeartbeat();
}

void PostLoginBootstrap::observeApplication()
{
    // Connected to this object, so the observer goes away with it.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { lifecycleChanged(lifecycleOf(state)); });
    }
}

void PostLoginBootstrap::observeWindow(QWindow *window)
{
    if (!window)
        return;
    // The starting state is stored before the signals are connected, so windowChanged() has a true
    // value to compare with.
    m_window = window;
    m_windowHidden = isHidden(window);
    connect(window, &QWindow::visibleChanged, this, &PostLoginBootstrap::windowChanged);
    connect(window, &QWindow::windowStateChanged, this, &PostLoginBootstrap::windowChanged);
    if (m_windowHidden)
        lifecycleChanged(Lifecycle::hidden);
}

bool PostLoginBootstrap::isHidden(const QWindow *window)
{
    return !window->isVisible() || window->windowState() == Qt::WindowMinimized;
}

void PostLoginBootstrap::windowChanged()
{
    if (!m_window)
        return;
    const bool hidden = isHidden(m_window);
    // Both window signals arrive here. Going from normal to maximised leaves hidden at false, so
    // no second resume is sent.
    if (hidden == m_windowHidden)
        return;
    m_windowHidden = hidden;
    lifecycleChanged(hidden ? Lifecycle::hidden : Lifecycle::resumed);
}

void PostLoginBootstrap::lifecycleChanged(Lifecycle state)
{
    switch (state) {
    case Lifecycle::resumed:
        m_registry->startPresenceHeartbeat();
        QCoro::connect(m_registry->touchMobileClient(), this, [] {});
        break;
    case Lifecycle::paused:
    case Lifecycle::hidden:
    case Lifecycle::detached:
        m_registry->stopPresenceHeartbeat();
        QCoro::connect(m_registry->markCurrentDeviceOffline(), this, [] {});
        break;
    // Losing focus alone changes nothing: a running heartbeat goes on.
    case Lifecycle::inactive:
        break;
    }
}

} // namespace velstrom
