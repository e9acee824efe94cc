#pragma once

#include "desktop/transfers/received_rows_model.h"
#include "transfer/received_items.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class DesktopAgentService;
class FileNotificationService;
class FriendInboxService;
class VelstromToast;

// The received tab: files the phone sent (the agent's history, reloaded
// every 10 s while shown) and files from friends and QR sessions (live),
// with download, open file and open folder.
class ReceivedFilesModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *phoneFiles READ phoneFilesObject CONSTANT)
    Q_PROPERTY(QObject *friendFiles READ friendFilesObject CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
public:
    using OpenUrl = std::function<bool(const QUrl &)>;

    struct Deps {
        DesktopAgentService *agent = nullptr;
        FriendInboxService *inbox = nullptr;
        FileNotificationService *notifications = nullptr; // tells where automatic saves went; may be null
        VelstromToast *toasts = nullptr;
        QString downloadsFolder; // where the agent puts the phone's files
        OpenUrl openUrl; // the desktop's file opener
        std::chrono::milliseconds reloadInterval {10000};
    };

    explicit ReceivedFilesModel(Deps deps, QObject *parent = nullptr);
    ~ReceivedFilesModel() override;

    static void setInstance(ReceivedFilesModel *instance);
    static ReceivedFilesModel *create(QQmlEngine *, QJSEngine *);

    ReceivedRowsModel &phoneFiles() { return m_phoneRows; }
    ReceivedRowsModel &friendFiles() { return m_friendRows; }
    QObject *phoneFilesObject() { return &m_phoneRows; }
    QObject *friendFilesObject() { return &m_friendRows; }
    bool empty() const { return m_phoneRows.count() == 0 && m_friendRows.count() == 0; }

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    bool isOpen() const { return m_open; }

    // The phone's files from the agent's history ("received" entries).
    QCoro::Task<> reload();
    // Into the Downloads folder; ignored while that file is downloading.
    QCoro::Task<> download(QString id);

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void requestDownload(const QString &id);
    Q_INVOKABLE void openFile(const QString &path);
    Q_INVOKABLE void openFolder(const QString &path);

    // Seeds the panel for the screenshot tour; it stays so.
    void showForTour(QList<TransferHistoryEntry> phone, QList<FriendFileNotification> friends);

Q_SIGNALS:
    void emptyChanged();

private:
    void setPhoneEntries(QList<TransferHistoryEntry> entries);
    void rebuildFriendRows();
    void runDetached(QCoro::Task<> task);

    Deps m_deps;
    ReceivedRowsModel m_phoneRows;
    ReceivedRowsModel m_friendRows;
    QList<FriendFileNotification> m_friendFiles;
    QSet<QString> m_downloading;
    QHash<QString, QString> m_savedPaths; // notification id -> file on this PC
    QTimer m_reload;
    bool m_open = false;
    bool m_frozen = false;
};

} // namespace velstrom
