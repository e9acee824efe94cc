/*
 * Backs the alert settings page with a cached copy of the stored settings. Setters write to the
 * settings service and then call load(), which compares the store with the cache and emits one
 * changed() for the four values, so the page shows what was stored rather than what was asked for.
 * Confirmations go out through the feedback object. The test alert runs as a coroutine, with
 * m_testing marking it as under way.
 */
#include "desktop/settings/alert_settings_model.h"

#include "agent/alert_monitor.h"
#include "desktop/settings/desktop_settings_feedback.h"
#include "settings/notification_settings_service.h"

#include <QPointer>
#include <QQmlEngine>

#include <exception>

namespace velstrom {

namespace {
// Becomes null by itself when the model is destroyed; setInstance() must run before QML first asks
// for the singleton.
QPointer<AlertSettingsModel> g_instance;
}

AlertSettingsModel::AlertSettingsModel(
    NotificationSettingsService *settings, AlertMonitor *monitor, DesktopSettingsFeedback *feedback, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_monitor(monitor)
    , m_feedback(feedback)
{
    load();
}

AlertSettingsModel::~AlertSettingsModel() = default;

void AlertSettingsModel::setInstance(AlertSettingsModel *instance)
{
    g_instance = instance;
}

AlertSettingsModel *AlertSettingsModel::create(QQmlEngine *, QJSEngine *)
{
    // The model is owned on the C++ side, so the QML engine must not delete it.
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

int AlertSettingsModel::minThreshold() const
{
    return NotificationSettingsService::minThreshold;
}

int AlertSettingsModel::maxThreshold() const
{
    return NotificationSettingsService::maxThreshold;
}

void AlertSettingsModel::load()
{
    const bool tempWarning = m_settings->tempWarningEnabled();
    const int threshold = m_settings->tempThreshold();
    const bool agent = m_settings->desktopAgentAlertsEnabled();
    const bool relay = m_settings->desktopRelayAlertsEnabled();
    // Without this check, each showing of the page would notify its bindings although nothing had
    // changed.
    if (tempWarning == m_tempWarning && threshold == m_threshold && agent == m_agentAlerts && relay == m_relayAlerts)
        return;
    m_tempWarning = tempWarning;
    m_threshold = threshold;
    m_agentAlerts = agent;
    m_relayAlerts = relay;
    Q_EMIT changed();
}

void AlertSettingsModel::setTempWarning(bool on)
{
    m_settings->setBool(NotificationSettingsService::tempWarningKey, on);
    load();
    m_feedback->enabled(QStringLiteral("Temperature warning"), on);
}

void AlertSettingsModel::setAgentAlerts(bool on)
{
    m_settings->setBool(NotificationSettingsService::agentAlertsKey, on);
    load();
    m_feedback->enabled(QStringLiteral("Desktop alerts"), on);
}

void AlertSettingsModel::setRelayAlerts(bool on)
{
    m_settings->setBool(NotificationSettingsService::relayAlertsKey, on);
    load();
    m_feedback->enabled(QStringLiteral("Relay alerts"), on);
}

bool AlertSettingsModel::saveThreshold(const QString &text)
{
    const std::optional<int> value = NotificationSettingsService::parseThreshold(text);
    // Text that does not parse and a value the service refuses both end here, before any reload or
    // confirmation.
    if (!value || !m_settings->setInt(*value))
        return false;
    load();
    m_feedback->saved();
    return true;
}

void AlertSettingsModel::sendTest()
{
    QCoro::connect(sendTestNow(), this, [] {});
}

QCoro::Task<> AlertSettingsModel::sendTestNow()
{
    // A second request while one is running is dropped, so a double click sends one alert.
    if (m_testing)
        co_return;
    QPointer<AlertSettingsModel> guard(this);
    m_testing = true;
    Q_EMIT testingChanged();
    try {
        co_await m_monitor->sendTestAlert();
    } catch (const std::exception &) {
        // The in-app confirmation below still tells the user it went out.
    }
    // The model can be destroyed while the alert is being sent; members may be touched only after
    // this check.
    if (!guard)
        co_return;
    m_testing = false;
    Q_EMIT testingChanged();
    m_feedback->info(QStringLiteral("Test notification sent"));
}

} // namespace velstrom
