#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class AlertMonitor;
class DesktopSettingsFeedback;
class NotificationSettingsService;

// The alert settings page (also inside the settings page): the temperature
// warning and its threshold, the connection alerts, and a test notification.
class AlertSettingsModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AlertSettings)
    QML_SINGLETON
    Q_PROPERTY(bool tempWarning READ tempWarning NOTIFY changed)
    Q_PROPERTY(int threshold READ threshold NOTIFY changed)
    Q_PROPERTY(bool agentAlerts READ agentAlerts NOTIFY changed)
    Q_PROPERTY(bool relayAlerts READ relayAlerts NOTIFY changed)
    Q_PROPERTY(int minThreshold READ minThreshold CONSTANT)
    Q_PROPERTY(int maxThreshold READ maxThreshold CONSTANT)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
public:
    AlertSettingsModel(NotificationSettingsService *settings, AlertMonitor *monitor, DesktopSettingsFeedback *feedback,
        QObject *parent = nullptr);
    ~AlertSettingsModel() override;

    static void setInstance(AlertSettingsModel *instance);
    static AlertSettingsModel *create(QQmlEngine *, QJSEngine *);

    bool tempWarning() const { return m_tempWarning; }
    int threshold() const { return m_threshold; }
    bool agentAlerts() const { return m_agentAlerts; }
    bool relayAlerts() const { return m_relayAlerts; }
    int minThreshold() const;
    int maxThreshold() const;
    bool testing() const { return m_testing; }

    // Reads the stored settings; the page calls it when shown.
    Q_INVOKABLE void load();
    Q_INVOKABLE void setTempWarning(bool on);
    Q_INVOKABLE void setAgentAlerts(bool on);
    Q_INVOKABLE void setRelayAlerts(bool on);
    // The dialog's Save: stores a whole number within the bounds and confirms
    // it; anything else changes nothing. True when stored.
    Q_INVOKABLE bool saveThreshold(const QString &text);
    Q_INVOKABLE void sendTest();
    QCoro::Task<> sendTestNow();

Q_SIGNALS:
    void changed();
    void testingChanged();

private:
    NotificationSettingsService *m_settings;
    AlertMonitor *m_monitor;
    DesktopSettingsFeedback *m_feedback;
    bool m_tempWarning = true;
    int m_threshold = 80;
    bool m_agentAlerts = true;
    bool m_relayAlerts = true;
    bool m_testing = false;
};

} // namespace velstrom
