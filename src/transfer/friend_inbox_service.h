#pragma once

#include "transfer/received_items.h"

#include <QList>
#include <QObject>

#include <QCoroTask>

#include <memory>

namespace velstrom {

class CloudAccount;
class DocumentListener;
class DocumentStore;
class FileStore;
class VelstromDownloads;

// The announcements of files friends sent: the live list, downloads into
// the user's folders, and marking them read. Never throws.
class FriendInboxService final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultMaxDownloadBytes = 262'144'000; // 250 MiB
    static constexpr int watchLimit = 50;

    struct Deps {
        CloudAccount *account = nullptr;
        DocumentStore *documents = nullptr;
        FileStore *files = nullptr;
        const VelstromDownloads *downloads = nullptr;
    };

    struct Saved {
        std::optional<QString> error;
        std::optional<QString> path;
        bool toGallery = false;
    };

    explicit FriendInboxService(Deps deps, QObject *parent = nullptr);
    ~FriendInboxService() override;

    // The live list (newest first, at most 50) while watching; empty when signed out.
    void watchIncoming();
    void stopWatching();
    QList<FriendFileNotification> incoming() const { return m_incoming; }
    void setMaxDownloadBytes(qint64 bytes) { m_maxDownloadBytes = bytes; }

    QCoro::Task<> markRead(QString id);
    // Into the Velstrom folder, or the gallery folder for images (the automatic save).
    QCoro::Task<Saved> downloadToPhone(FriendFileNotification notification);
    // Into the Downloads folder itself (the panel's download button).
    QCoro::Task<Saved> downloadToDownloads(FriendFileNotification notification);

    static QString notificationsPath(const QString &uid);

Q_SIGNALS:
    void incomingChanged();

private:
    // Streams the object into a partial file in `folder` and names it when complete.
    QCoro::Task<Saved> download(FriendFileNotification notification, QString folder);

    Deps m_deps;
    std::unique_ptr<DocumentListener> m_listener;
    QList<FriendFileNotification> m_incoming;
    qint64 m_maxDownloadBytes = defaultMaxDownloadBytes;
};

} // namespace velstrom
