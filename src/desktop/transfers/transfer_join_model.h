#pragma once

#include "desktop/transfers/received_rows_model.h"
#include "transfer/received_items.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class FriendInboxService;
class TransferSessionService;
class VelstromToast;

// The receiver's screen for a transfer link: joins the session, then lists
// the incoming files with a download button each.
class TransferJoinModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString code READ code NOTIFY stateChanged)
    // "idle", "joining", "joined" or "failed".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QObject *files READ filesObject CONSTANT)
public:
    struct Deps {
        TransferSessionService *sessions = nullptr;
        FriendInboxService *inbox = nullptr;
        VelstromToast *toasts = nullptr;
        std::function<void()> done; // leaves the screen for the shell
    };

    explicit TransferJoinModel(Deps deps, QObject *parent = nullptr);
    ~TransferJoinModel() override;

    static void setInstance(TransferJoinModel *instance);
    static TransferJoinModel *create(QQmlEngine *, QJSEngine *);

    QString code() const { return m_code; }
    QString state() const { return m_state; }
    QString errorText() const { return m_error; }
    ReceivedRowsModel &files() { return m_rows; }
    QObject *filesObject() { return &m_rows; }

    // The screen opened for `code`: joins it and lists the incoming files.
    Q_INVOKABLE void open(const QString &code);
    Q_INVOKABLE void close();
    // Runs only when no join is running and the session is not joined yet.
    QCoro::Task<> join();
    QCoro::Task<> download(QString id);

    Q_INVOKABLE void requestJoin();
    Q_INVOKABLE void requestDownload(const QString &id);
    Q_INVOKABLE void finish();

    // Seeds the screen for the screenshot tour; it stays so.
    void showForTour(QString code, QString state, QString error, QList<FriendFileNotification> files);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(const QString &state, const QString &error = {});
    void rebuildRows();
    void runDetached(QCoro::Task<> task);

    Deps m_deps;
    ReceivedRowsModel m_rows;
    QList<FriendFileNotification> m_incoming;
    QSet<QString> m_downloading;
    QString m_code;
    QString m_state = QStringLiteral("idle");
    QString m_error;
    bool m_open = false;
    bool m_frozen = false;
};

} // namespace velstrom
