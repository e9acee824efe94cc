/*
 * Keeps two lists of received files, one from the agent's transfer history and one from the friend
 * inbox, and handles downloading and opening them. While open, the phone list is reloaded by a
 * timer and the friend list follows the inbox's signal. Friend rows are rebuilt in full from
 * m_friendFiles, m_downloading and m_savedPaths, so a change to any of these must be followed by
 * rebuildFriendRows(). showForTour() replaces both lists with given entries and freezes the model,
 * after which live updates are ignored.
 */
#include "desktop/transfers/received_files_model.h"

#include "core/l10n/velstrom_strings.h"
#include "transfer/desktop_agent_service.h"
#include "transfer/file_notification_service.h"
#include "transfer/friend_inbox_service.h"
#include "transfer/transfer_format.h"
#include "ui/velstrom_toast.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>

#include <algorithm>

namespace velstrom {

namespace {
// A plain pointer, so the destructor has to clear it.
ReceivedFilesModel *s_instance = nullptr;

const QString separator = QStringLiteral(" · ");
} // namespace

ReceivedFilesModel::ReceivedFilesModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    m_reload.setInterval(m_deps.reloadInterval);
    connect(&m_reload, &QTimer::timeout, this, [this] { runDetached(reload()); });
    connect(m_deps.inbox, &FriendInboxService::incomingChanged, this, [this] {
        // Changes missed while closed are not lost, because open() reads the inbox again.
        if (!m_open || m_frozen)
            return;
        m_friendFiles = m_deps.inbox->incoming();
        rebuildFriendRows();
    });
    if (m_deps.notifications) {
        connect(m_deps.notifications, &FileNotificationService::autoSaveFinished, this,
            [this](const QString &id, const QString &path) {
                if (path.isEmpty())
                    return;
                // Recorded even while the panel is closed, so the row has its path when the panel
                // is next opened.
                m_savedPaths.insert(id, path);
                rebuildFriendRows();
            });
    }
    auto updateEmpty = [this] { Q_EMIT emptyChanged(); };
    connect(&m_phoneRows, &ReceivedRowsModel::countChanged, this, updateEmpty);
    connect(&m_friendRows, &ReceivedRowsModel::countChanged, this, updateEmpty);
}

ReceivedFilesModel::~ReceivedFilesModel()
{
    // Another instance may have been set since; its pointer must survive this destructor.
    if (s_instance == this)
        s_instance = nullptr;
}

void ReceivedFilesModel::setInstance(ReceivedFilesModel *instance)
{
    s_instance = instance;
}

ReceivedFilesModel *ReceivedFilesModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(
        s_instance, "ReceivedFilesModel::create", "the composition root makes the panel's model before QML loads");
    // Keeps the QML engine from deleting an object that belongs to C++ code.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void ReceivedFilesModel::open()
{
    if (m_open || m_frozen)
        return;
    // Set before reload() starts, because reload() discards its result when the panel isn't open.
    m_open = true;
    m_deps.inbox->watchIncoming();
    m_friendFiles = m_deps.inbox->incoming();
    rebuildFriendRows();
    runDetached(reload());
    m_reload.start();
}

void ReceivedFilesModel::close()
{
    // Keeps the tour's rows marked as open.
    if (m_frozen)
        return;
    m_open = false;
    m_reload.stop();
    m_deps.inbox->stopWatching();
}

void ReceivedFilesModel::refresh()
{
    runDetached(reload());
}

QCoro::Task<> ReceivedFilesModel::reload()
{
    QPointer<ReceivedFilesModel> guard(this);
    const QList<TransferHistoryEntry> history = co_await m_deps.agent->fetchTransferHistory();
    // The panel may have been destroyed, closed or frozen during the await; a late history must
    // not overwrite the tour's rows.
    if (!guard || !m_open || m_frozen)
        co_return;
    QList<TransferHistoryEntry> received;
    for (const TransferHistoryEntry &entry : history) {
        if (entry.direction == QLatin1String("received"))
            received.append(entry);
    }
    setPhoneEntries(received);
}

void ReceivedFilesModel::setPhoneEntries(QList<TransferHistoryEntry> entries)
{
    QList<ReceivedRowsModel::Row> rows;
    for (int i = 0; i < entries.size(); ++i) {
        const TransferHistoryEntry &entry = entries.at(i);
        ReceivedRowsModel::Row row;
        // The index keeps ids distinct when a name repeats: two entries "a.jpg" at 0 and 2 become
        // "0:a.jpg" and "2:a.jpg". An id therefore changes when the entry's position does.
        row.id = QString::number(i) + u':' + entry.filename;
        row.name = entry.filename;
        row.detail = (entry.peerName.isEmpty() ? QStringLiteral("Phone") : entry.peerName) + separator
            + formatBytes(entry.size) + separator + QStringLiteral("Downloads");
        // Only a plain file name is looked up, never a path the history names.
        const QString base = QFileInfo(entry.filename).fileName();
        // For "../a.txt" the base is "a.txt", which differs from the name, so the row gets no
        // path.
        if (!m_deps.downloadsFolder.isEmpty() && !base.isEmpty() && base == entry.filename) {
            const QString path = QDir(m_deps.downloadsFolder).filePath(base);
            // A file that has since been moved or deleted leaves the path empty.
            if (QFileInfo(path).isFile())
                row.path = path;
        }
        rows.append(row);
    }
    m_phoneRows.setRows(rows);
}

void ReceivedFilesModel::rebuildFriendRows()
{
    QList<ReceivedRowsModel::Row> rows;
    // The const view keeps the loop from detaching, and so copying, a shared list.
    for (const FriendFileNotification &note : std::as_const(m_friendFiles)) {
        ReceivedRowsModel::Row row;
        row.id = note.id;
        row.name = note.filename;
        row.detail = note.fromName + separator + formatBytes(note.bytes);
        row.downloading = m_downloading.contains(note.id);
        // Empty until a download or an automatic save has recorded a path for this id.
        row.path = m_savedPaths.value(note.id);
        rows.append(row);
    }
    m_friendRows.setRows(rows);
}

// The id is taken by value, since the coroutine can outlive the string that requestDownload() was
// given.
QCoro::Task<> ReceivedFilesModel::download(QString id)
{
    // Allows one download at a time for each id; others can run alongside it.
    if (m_downloading.contains(id))
        co_return;
    const auto found = std::find_if(m_friendFiles.cbegin(), m_friendFiles.cend(),
        [&id](const FriendFileNotification &note) { return note.id == id; });
    if (found == m_friendFiles.cend())
        co_return;
    // Copied because m_friendFiles may be replaced during the await, which would leave the
    // iterator dangling.
    const FriendFileNotification note = *found;
    QPointer<ReceivedFilesModel> guard(this);
    m_downloading.insert(id);
    rebuildFriendRows();
    const FriendInboxService::Saved saved = co_await m_deps.inbox->downloadToDownloads(note);
    if (!guard)
        co_return;
    // Removed on failure too, so the file can be requested again.
    m_downloading.remove(id);
    if (saved.path)
        m_savedPaths.insert(id, *saved.path);
    rebuildFriendRows();
    // The path is already stored by now; a closed panel just shows no toast for it.
    if (!m_open)
        co_return;
    if (saved.path) {
        m_deps.toasts->success(VelstromStrings::current().tr(QStringLiteral("saved_to_downloads")));
    } else {
        m_deps.toasts->userError(saved.error.value_or(QStringLiteral("Download failed")));
    }
}

void ReceivedFilesModel::requestDownload(const QString &id)
{
    runDetached(download(id));
}

void ReceivedFilesModel::openFile(const QString &path)
{
    // The URL opener runs only for an existing file; a failed check and a failed opening give the
    // same message.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !m_deps.openUrl(QUrl::fromLocalFile(path)))
        m_deps.toasts->userError(VelstromStrings::current().tr(QStringLiteral("could_not_open_file")));
}

void ReceivedFilesModel::openFolder(const QString &path)
{
    // Without a path the downloads folder is used; otherwise the file's parent, so
    // "/home/u/docs/a.pdf" opens "/home/u/docs".
    const QString folder = path.isEmpty() ? m_deps.downloadsFolder : QFileInfo(path).absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !m_deps.openUrl(QUrl::fromLocalFile(folder)))
        m_deps.toasts->userError(VelstromStrings::current().tr(QStringLiteral("could_not_open_folder")));
}

void ReceivedFilesModel::showForTour(QList<TransferHistoryEntry> phone, QList<FriendFileNotification> friends)
{
    // Must come before m_frozen is set, because close() does nothing on a frozen model and the
    // timer and inbox watch would keep running.
    close();
    m_frozen = true;
    m_open = true;
    // Filled directly, since reload() refuses to change a frozen model.
    setPhoneEntries(std::move(phone));
    m_friendFiles = std::move(friends);
    rebuildFriendRows();
}

void ReceivedFilesModel::runDetached(QCoro::Task<> task)
{
    // The model is the context object, and the empty callback means that nobody waits for the
    // task's end.
    QCoro::connect(std::move(task), this, [] {});
}

} // namespace velstrom
