#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class DesktopSettingsFeedback;
class WindowsStartupService;
class WindowsTaskbarPinService;

// The Windows set-up panel: what starts with the session, pinning to the
// taskbar, and the system's own list of start-up programs.
class WindowsSetupPanelModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WindowsSetupPanel)
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // "off", "agentOnly" or "fullApp".
    Q_PROPERTY(QString mode READ mode NOTIFY stateChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY stateChanged)
    Q_PROPERTY(bool pinning READ pinning NOTIFY stateChanged)
    Q_PROPERTY(bool changingMode READ changingMode NOTIFY stateChanged)
public:
    WindowsSetupPanelModel(WindowsStartupService *startup, WindowsTaskbarPinService *pin,
        DesktopSettingsFeedback *feedback, QObject *parent = nullptr);
    ~WindowsSetupPanelModel() override;

    static void setInstance(WindowsSetupPanelModel *instance);
    static WindowsSetupPanelModel *create(QQmlEngine *, QJSEngine *);

    bool loading() const { return m_loading; }
    QString mode() const { return m_mode; }
    bool pinned() const { return m_pinned; }
    bool pinning() const { return m_pinning; }
    bool changingMode() const { return m_changingMode; }

    // Reads the mode and the pinned state; the panel's creation.
    Q_INVOKABLE void load();
    QCoro::Task<> reload();
    Q_INVOKABLE void chooseMode(const QString &mode);
    QCoro::Task<> applyMode(QString mode);
    Q_INVOKABLE void pin();
    QCoro::Task<> pinNow();
    Q_INVOKABLE void openStartupApps();

Q_SIGNALS:
    void stateChanged();
    // The taskbar may hold the application now; the tray re-reads it.
    void pinAttempted();

private:
    WindowsStartupService *m_startup;
    WindowsTaskbarPinService *m_pin;
    DesktopSettingsFeedback *m_feedback;
    bool m_loading = true;
    QString m_mode = QStringLiteral("off");
    bool m_pinned = false;
    bool m_pinning = false;
    bool m_changingMode = false;
};

} // namespace velstrom
