#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class EmbeddedAgentService;
class PcDataService;
class VelstromLocale;
class VelstromToast;

// The settings page's own rows: the agent's status and restart, and the
// update check. The panels it embeds have their own view-models.
class SettingsPageModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsPage)
    QML_SINGLETON
    Q_PROPERTY(bool agentOnline READ agentOnline NOTIFY agentOnlineChanged)
    Q_PROPERTY(bool restarting READ restarting NOTIFY restartingChanged)
    Q_PROPERTY(bool updateCheckAvailable READ updateCheckAvailable CONSTANT)
    Q_PROPERTY(bool checkingUpdates READ checkingUpdates NOTIFY checkingUpdatesChanged)
    // The host the beta builds come from (the app origin's).
    Q_PROPERTY(QString updateHost READ updateHost CONSTANT)
public:
    struct Deps {
        EmbeddedAgentService *agent = nullptr;
        PcDataService *pcData = nullptr;
        VelstromToast *toasts = nullptr;
        VelstromLocale *locale = nullptr;
        QString updateHost;
        // The manual update check; empty while this build has none.
        std::function<QCoro::Task<>()> checkForUpdates;
    };

    explicit SettingsPageModel(Deps deps, QObject *parent = nullptr);
    ~SettingsPageModel() override;

    static void setInstance(SettingsPageModel *instance);
    static SettingsPageModel *create(QQmlEngine *, QJSEngine *);

    bool agentOnline() const { return m_agentOnline; }
    bool restarting() const { return m_restarting; }
    bool updateCheckAvailable() const { return static_cast<bool>(m_deps.checkForUpdates); }
    bool checkingUpdates() const { return m_checkingUpdates; }
    QString updateHost() const { return m_deps.updateHost; }

    Q_INVOKABLE void restartAgent();
    QCoro::Task<> restartAgentNow();
    Q_INVOKABLE void checkForUpdates();
    QCoro::Task<> checkForUpdatesNow();

Q_SIGNALS:
    void agentOnlineChanged();
    void restartingChanged();
    void checkingUpdatesChanged();

private:
    void followStats();

    Deps m_deps;
    bool m_agentOnline = false;
    bool m_restarting = false;
    bool m_checkingUpdates = false;
};

} // namespace velstrom
