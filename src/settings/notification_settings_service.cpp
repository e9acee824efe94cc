/*
 * Wraps the alert preferences so that reads fall back to defaults and writes are checked before
 * they reach the store. Nothing is cached here, so each read asks the preferences again.
 */
#include "settings/notification_settings_service.h"

#include "core/preferences.h"

namespace velstrom {

NotificationSettingsService::NotificationSettingsService(Preferences *prefs)
    : m_prefs(prefs)
{
}

bool NotificationSettingsService::tempWarningEnabled() const
{
    return m_prefs->boolean(tempWarningKey).value_or(true);
}

int NotificationSettingsService::tempThreshold() const
{
    const std::optional<qint64> stored = m_prefs->integer(tempThresholdKey);
    // The range is checked on the 64-bit value before narrowing, so a huge number cannot wrap into
    // range. A stored 200 reads as 80, not as the nearest bound 110.
    if (!stored || *stored < minThreshold || *stored > maxThreshold)
        return defaultThreshold;
    return static_cast<int>(*stored);
}

bool NotificationSettingsService::desktopAgentAlertsEnabled() const
{
    return m_prefs->boolean(agentAlertsKey).value_or(true);
}

bool NotificationSettingsService::desktopRelayAlertsEnabled() const
{
    return m_prefs->boolean(relayAlertsKey).value_or(true);
}

bool NotificationSettingsService::setBool(const QString &key, bool value)
{
    if (key != tempWarningKey && key != agentAlertsKey && key != relayAlertsKey)
        return false;
    m_prefs->setBool(key, value);
    return true;
}

bool NotificationSettingsService::setInt(int threshold)
{
    if (threshold < minThreshold || threshold > maxThreshold)
        return false;
    m_prefs->setInteger(tempThresholdKey, threshold);
    return true;
}

std::optional<int> NotificationSettingsService::parseThreshold(const QString &text)
{
    bool ok = false;
    // Base 10 is fixed: " 85 " gives 85, while "0x50", "85.5" and "111" give nothing.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < minThreshold || value > maxThreshold)
        return std::nullopt;
    return value;
}

} // namespace velstrom
