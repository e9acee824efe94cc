#pragma once

#include "phonemedia/phone_panel_model.h"
#include "phonemedia/phone_rows_model.h"

#include <QJsonObject>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// The SMS panel: the main phone's messages as threads by address, the open
// thread's bubbles, replies queued at the agent, sync requests and clearing.
class PhoneSmsModel final : public PhonePanelModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the phone screen")
    Q_PROPERTY(PhoneRowsModel *threads READ threads CONSTANT)
    Q_PROPERTY(PhoneRowsModel *bubbles READ bubbles CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY stateChanged)
    Q_PROPERTY(bool sendingReply READ sendingReply NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(QString openAddress READ openAddress NOTIFY threadChanged)
    Q_PROPERTY(QString replyText READ replyText WRITE setReplyText NOTIFY replyTextChanged)
public:
    explicit PhoneSmsModel(PhonePanelDeps deps, QObject *parent = nullptr);

    PhoneRowsModel *threads() { return &m_threads; }
    PhoneRowsModel *bubbles() { return &m_bubbles; }
    bool loading() const { return m_loading; }
    bool syncing() const { return m_syncing; }
    bool sendingReply() const { return m_sending; }
    QString error() const { return m_error; }
    int messageCount() const { return int(m_messages.size()); }
    QString openAddress() const { return m_openAddress.value_or(QString()); }
    bool threadOpen() const { return m_openAddress.has_value(); }
    QString replyText() const { return m_replyText; }
    void setReplyText(const QString &text);
    const QList<QJsonObject> &messages() const { return m_messages; }

    QCoro::Task<> load(bool silent);
    QCoro::Task<> requestSync();
    // True when the agent queued the reply.
    QCoro::Task<bool> sendReply();
    QCoro::Task<> clear();

    Q_INVOKABLE void openThread(const QString &address);
    Q_INVOKABLE void closeThread();
    Q_INVOKABLE void requestLoad(bool silent) { detach(load(silent)); }
    Q_INVOKABLE void requestSyncNow() { detach(requestSync()); }
    Q_INVOKABLE void requestSendReply();
    Q_INVOKABLE void requestClear() { detach(clear()); }
    // Shows the screenshot tour's messages instead of the phone's.
    void showForTour(QList<QJsonObject> messages, std::optional<QString> openAddress);

    // Threads by trimmed address, each as its newest message, newest first.
    static QList<QJsonObject> threadsOf(const QList<QJsonObject> &messages);
    // The messages of one thread (exact address), oldest first.
    static QList<QJsonObject> threadMessages(const QList<QJsonObject> &messages, const QString &address);

Q_SIGNALS:
    void stateChanged();
    void messagesChanged();
    void threadChanged();
    void replyTextChanged();

private:
    void setMessages(QList<QJsonObject> messages);
    void rebuildRows();

    PhoneRowsModel m_threads;
    PhoneRowsModel m_bubbles;
    QList<QJsonObject> m_messages;
    std::optional<QString> m_openAddress;
    QString m_replyText;
    QString m_error;
    bool m_loading = false;
    bool m_syncing = false;
    bool m_sending = false;
};

} // namespace velstrom
