#pragma once

#include <QString>

#include <optional>

namespace velstrom {

class Preferences;

// The alert settings: read on demand from the preferences, with defaults.
class NotificationSettingsService {
public:
    static inline const QString tempWarningKey = QStringLiteral("notif_temp_warning");
    static inline const QString tempThresholdKey = QStringLiteral("notif_temp_threshold");
    static inline const QString agentAlertsKey = QStringLiteral("desktop_notif_agent");
    static inline const QString relayAlertsKey = QStringLiteral("desktop_notif_relay");
    static constexpr int defaultThreshold = 80;
    static constexpr int minThreshold = 50;
    static constexpr int maxThreshold = 110;

    explicit NotificationSettingsService(Preferences *prefs);

    bool tempWarningEnabled() const;
    // A stored value outside the bounds reads as the default.
    int tempThreshold() const;
    bool desktopAgentAlertsEnabled() const;
    bool desktopRelayAlertsEnabled() const;

    // Only the three switch keys are accepted; false for any other key.
    bool setBool(const QString &key, bool value);
    // False, and nothing stored, outside 50..110.
    bool setInt(int threshold);

    // The threshold a dialog's text stands for: a whole number within the
    // bounds after trimming; nothing for blanks, letters, fractions or
    // values out of bounds.
    static std::optional<int> parseThreshold(const QString &text);

private:
    Preferences *m_prefs;
};

} // namespace velstrom
