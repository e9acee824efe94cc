#pragma once

#include <QObject>
#include <QSet>

#include <memory>

namespace velstrom {

class CloudAccount;
class DocumentListener;
class DocumentStore;
struct DocumentChange;

// While someone is signed in: announces each incoming friend request once.
// Requests already pending when listening starts stay silent.
class FriendRequestNotificationService final : public QObject {
    Q_OBJECT
public:
    FriendRequestNotificationService(CloudAccount *account, DocumentStore *documents, QObject *parent = nullptr);
    ~FriendRequestNotificationService() override;

    void start();
    void stop();
    bool listening() const { return m_listener != nullptr; }
    bool primed() const { return m_primed; }

Q_SIGNALS:
    // "{name} sent you a friend request", for the application's toast host.
    void infoToast(const QString &message);

private:
    void onSnapshot(const QList<DocumentChange> &changes, bool first);

    CloudAccount *m_account;
    DocumentStore *m_documents;
    std::unique_ptr<DocumentListener> m_listener;
    QSet<QString> m_seen;
    bool m_primed = false;
};

} // namespace velstrom
