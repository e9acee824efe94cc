#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentApi;
class VelstromToast;

using namespace std::chrono_literals;

// Starts games, apps and history entries on the PC agent and closes running
// sessions. Marks what is launching so cards can disable their button, and
// says when the agent's sessions changed so the pages reload at once.
class CatalogLauncher final : public QObject {
    Q_OBJECT
    // "game" or "app" while one launches, else empty: an id or a name alone
    // cannot tell, since a game without an id launches with the id "".
    Q_PROPERTY(QString launchingKind READ launchingKind NOTIFY launchingChanged)
    Q_PROPERTY(QString launchingId READ launchingId NOTIFY launchingChanged)
    Q_PROPERTY(QString launchingName READ launchingName NOTIFY launchingChanged)
public:
    static constexpr std::chrono::milliseconds launchTimeout = 8s;
    static constexpr std::chrono::milliseconds closeTimeout = 5s;

    // `toast` may be null: failures are then only returned.
    CatalogLauncher(AgentApi *api, VelstromToast *toast, QObject *parent = nullptr);

    QString launchingKind() const { return m_launchingKind; }
    QString launchingId() const { return m_launchingId; }
    QString launchingName() const { return m_launchingName; }

    // True when the agent answered 200.
    QCoro::Task<bool> launchGame(QJsonObject game);
    QCoro::Task<bool> launchApp(QJsonObject app);
    // Resume or a recent card: the answer is not inspected; false only when
    // the request failed or there was nothing to send.
    QCoro::Task<bool> launchEntry(QJsonObject entry);
    // GET "/close/<pid>"; errors are ignored. True when a request was sent.
    QCoro::Task<bool> closeSession(QJsonObject session);
    // POST "/custom/add"; true only for a 200 answer whose status is "success".
    QCoro::Task<bool> addCustom(QString name, QString path, QString type);

    Q_INVOKABLE void launchGameFromUi(const QVariantMap &game);
    Q_INVOKABLE void launchAppFromUi(const QVariantMap &app);
    Q_INVOKABLE void addCustomFromUi(const QString &name, const QString &path, const QString &type);

Q_SIGNALS:
    void launchingChanged();
    void launchFailed(const QString &message);
    void launchFinished(bool ok);
    void addCustomFinished(bool added);
    // The agent accepted a launch (status 200) or was asked to close a session.
    void sessionsChanged();

private:
    QCoro::Task<bool> sendLaunch(QString path);
    void setLaunching(QString kind, QString id, QString name);
    void reportFailure(const QString &message);

    AgentApi *m_api;
    VelstromToast *m_toast;
    QString m_launchingKind;
    QString m_launchingId;
    QString m_launchingName;
};

} // namespace velstrom
