#pragma once

#include "cloud/document_snapshot.h"

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace velstrom {

class CloudAccount;
class DocumentListener;
class DocumentStore;
class Preferences;

// The notebooks' storage: the local copy in preference "notebooks" and the
// account's shared document users/{uid}/crossNotes/sync. A save stores
// locally at once and pushes the latest copy after a quiet spell; while sync
// runs, changes of other devices are merged in by score. A received change is
// never pushed back as it came; only a merge that keeps something the cloud
// lacks is pushed.
class CrossNotesStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static inline const QString preferenceKey = QStringLiteral("notebooks");
    // The account whose notebooks the local copy holds (empty: written before
    // anyone signed in on this computer).
    static inline const QString ownerKey = QStringLiteral("notebooks_owner");
    // Where another account's local copy waits while someone else is signed in.
    static QString asideKey(const QString &uid);

    struct Options {
        std::chrono::milliseconds pushDelay {600};
    };

    CrossNotesStore(Preferences *prefs, DocumentStore *documents, CloudAccount *account, Options options,
        QObject *parent = nullptr);
    CrossNotesStore(Preferences *prefs, DocumentStore *documents, CloudAccount *account, QObject *parent = nullptr);
    ~CrossNotesStore() override;

    static QString documentPath(const QString &uid);
    // The notebooks of the stored text, and of the cloud document's field.
    static QJsonArray decode(const QString &text);
    static QJsonArray mapsOf(const QVariant &value);

    // The local and cloud copies reconciled; writes the result locally only.
    QCoro::Task<QJsonArray> load();
    // The local copy as stored (corrupt or missing: none).
    QJsonArray localNotebooks() const;
    // The same, decoded on a worker thread the first time: thousands of cards
    // take several frames to parse.
    QCoro::Task<QJsonArray> decodedLocal();
    // Stores locally, increases the revision and schedules a push. The
    // preference text is encoded off this thread and written a moment later.
    void save(const QJsonArray &list);
    // Writes a saved list still being encoded now (quitting, signing out).
    void flushLocal();

    // Listens to the account's document while someone is signed in,
    // following sign-in and sign-out until stopped.
    void startCloudSync();
    // Stops listening. A push still waiting is sent now rather than dropped:
    // the next visit reloads from the cloud and would otherwise undo it.
    void stopCloudSync();
    // Sends a waiting push now and waits for it (leaving, signing out).
    QCoro::Task<> pushPending();

    int revision() const { return m_revision; }
    // Changes whenever the local copy may hold something else (written here,
    // merged from the cloud, or the preference changed underneath).
    quint64 localGeneration() const { return m_localGeneration; }
    bool syncing() const { return m_syncWanted; }
    bool listening() const;
    bool pushScheduled() const { return m_pushTimer.isActive(); }
    bool applyingRemote() const { return m_applyingRemote; }

Q_SIGNALS:
    void revisionChanged();
    // A push reached the cloud.
    void pushed();
    // A push run ended, sent or not.
    void pushSettled();

private:
    QCoro::Task<> push();
    void writeLocal(const QJsonArray &list, const QByteArray &text);
    void writeLocalText(const QByteArray &text);
    QCoro::Task<> encodeLocalInBackground();
    void takeLocalCopyFor(const QString &uid);
    void followAccount();
    void listen();
    void stopListening();
    void onSnapshot();
    QCoro::Task<> receive();
    static QByteArray encode(const QJsonArray &list);
    static QByteArray encodeDocument(const QJsonArray &list);

    Preferences *m_prefs;
    DocumentStore *m_documents;
    CloudAccount *m_account;
    QTimer m_pushTimer;
    std::unique_ptr<DocumentListener> m_listener;
    QString m_listeningUid;
    bool m_syncWanted = false;
    bool m_applyingRemote = false;
    bool m_pushing = false;
    bool m_writingLocal = false;
    // The decoded copy is newer than the preference text.
    bool m_localUnwritten = false;
    bool m_encodingLocal = false;
    bool m_receiving = false;
    bool m_receiveAgain = false;
    bool m_pushAgain = false;
    int m_revision = 0;
    quint64 m_localGeneration = 0;
    // The last successful push, per account: the same text is not sent twice,
    // and a snapshot carrying it is only the echo of our own write.
    QString m_lastPushedUid;
    QByteArray m_lastPushed;
    mutable std::optional<QJsonArray> m_local;
};

} // namespace velstrom
