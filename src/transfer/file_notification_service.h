#pragma once

#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <memory>

namespace velstrom {

class CloudAccount;
class DocumentListener;
class DocumentStore;
class FriendInboxService;
class MobilePrefs;
struct DocumentChange;

// While someone is signed in: announces each new file a friend sent and saves
// it once, automatically. Files already there when listening starts are left
// alone. The texts go out as signals for the application's toast host.
class FileNotificationService final : public QObject {
    Q_OBJECT
public:
    static constexpr int listenLimit = 20;

    struct Deps {
        CloudAccount *account = nullptr;
        DocumentStore *documents = nullptr;
        FriendInboxService *inbox = nullptr;
        const MobilePrefs *prefs = nullptr;
    };

    explicit FileNotificationService(Deps deps, QObject *parent = nullptr);
    ~FileNotificationService() override;

    void start();
    void stop();
    bool listening() const { return m_listener != nullptr; }
    bool primed() const { return m_primed; }

    // "Ann sent you report.pdf", or "Ann sent you a file" when sensitive texts are hidden.
    static QString announcement(const QVariantMap &data, bool hideSensitive);

Q_SIGNALS:
    void infoToast(const QString &message);
    void successToast(const QString &message);
    // After each automatic save attempt; path is empty when it failed.
    void autoSaveFinished(const QString &id, const QString &path);

private:
    void onSnapshot(const QList<DocumentChange> &changes, bool first);
    void autoSave(const QString &id, const QVariantMap &data);

    Deps m_deps;
    std::unique_ptr<DocumentListener> m_listener;
    bool m_primed = false;
    QSet<QString> m_autoSaved;
    quint64 m_period = 0; // tells a save of an earlier listening period apart
};

} // namespace velstrom
