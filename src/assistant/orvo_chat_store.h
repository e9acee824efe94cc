#pragma once

#include "assistant/orvo_conversation.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace velstrom {

class CloudAccount;
class Clock;
class DocumentListener;
class DocumentStore;
class Preferences;

// The assistant's conversations: locally in preference
// "orvo_chat_history_v1" and in the account's document
// users/{uid}/orvoChats/sync, merged by id and change time. A save stores at
// once and pushes the latest copy after a quiet spell. A received change is
// merged in and never pushed back as it came; only a merge holding what the
// cloud lacks is pushed, so two devices that changed different conversations
// at once both keep them.
class OrvoChatStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static inline const QString preferenceKey = QStringLiteral("orvo_chat_history_v1");

    struct Options {
        std::chrono::milliseconds pushDelay {600};
    };

    OrvoChatStore(Preferences *prefs, DocumentStore *documents, CloudAccount *account, const Clock *clock,
        Options options, QObject *parent = nullptr);
    OrvoChatStore(Preferences *prefs, DocumentStore *documents, CloudAccount *account, const Clock *clock,
        QObject *parent = nullptr);
    ~OrvoChatStore() override;

    static QString documentPath(const QString &uid);
    // The conversations of the cloud document's fields.
    static OrvoChatSnapshot readPayload(const QVariantMap &fields);

    // The local state, merged with the cloud document when asked and there is
    // one; a merge is stored locally without a push or a new revision.
    QCoro::Task<OrvoChatSnapshot> load(bool includeCloud = true);
    // The local state as stored (broken or missing: empty).
    OrvoChatSnapshot localState() const;
    // Trims, stores locally, raises the revision and schedules a push.
    void save(const OrvoChatSnapshot &snapshot);
    void startCloudSync();
    void stopCloudSync();
    // Removes the active conversation when it holds no user message.
    void pruneEmptyActiveChat();
    QString newId() const;

    int revision() const { return m_revision; }
    bool listening() const;
    bool pushScheduled() const { return m_pushTimer.isActive(); }

Q_SIGNALS:
    void revisionChanged();
    // A push reached the cloud.
    void pushed();

private:
    QCoro::Task<> push();
    void writeLocal(const OrvoChatSnapshot &snapshot);
    void followAccount();
    void listen();
    void stopListening();
    void onSnapshot();

    Preferences *m_prefs;
    DocumentStore *m_documents;
    CloudAccount *m_account;
    const Clock *m_clock;
    QTimer m_pushTimer;
    std::unique_ptr<DocumentListener> m_listener;
    QString m_listeningUid;
    bool m_syncWanted = false;
    bool m_applyingRemote = false;
    bool m_pushing = false;
    bool m_pushAgain = false;
    int m_revision = 0;
    mutable qint64 m_lastId = 0;
    // The last successful push, per account: the same text is not sent twice,
    // and a snapshot carrying it is only the echo of our own write.
    QString m_lastPushedUid;
    QByteArray m_lastPushed;
};

} // namespace velstrom
