/*
 * Joins a transfer session by code and lists the files that the inbox reports while the screen is
 * open. open stores the code, starts the inbox watch and launches join; download saves one listed
 * file and reports by toast. Both are coroutines, so after each wait they check that the model
 * still exists before touching its members. State changes go through setState, and the visible
 * rows are rebuilt from m_incoming and m_downloading.
 */
#include "desktop/transfers/transfer_join_model.h"

#include "core/l10n/velstrom_strings.h"
#include "transfer/friend_inbox_service.h"
#include "transfer/transfer_format.h"
#include "transfer/transfer_session_service.h"
#include "ui/velstrom_toast.h"

#include <QJSEngine>
#include <QPointer>

#include <algorithm>

namespace velstrom {

namespace {
// Set from outside through setInstance and not owned here; the destructor clears it.
TransferJoinModel *s_instance = nullptr;

QString text(const QString &key, const StringParams &params = {})
{
    return VelstromStrings::current().tr(key, params);
}
} // namespace

TransferJoinModel::TransferJoinModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    connect(m_deps.inbox, &FriendInboxService::incomingChanged, this, [this] {
        // Changes while closed are skipped, as open reads the inbox's current list itself.
        if (!m_open || m_frozen)
            return;
        m_incoming = m_deps.inbox->incoming();
        rebuildRows();
    });
}

TransferJoinModel::~TransferJoinModel()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void TransferJoinModel::setInstance(TransferJoinModel *instance)
{
    s_instance = instance;
}

TransferJoinModel *TransferJoinModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(
        s_instance, "TransferJoinModel::create", "the composition root makes the screen's model before QML loads");
    // Without this the QML engine would take ownership of the returned singleton and delete it.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void TransferJoinModel::open(const QString &code)
{
    if (m_frozen)
        return;
    if (code != m_code) {
        m_code = code;
        // A "joined" left from another code would make join return at once; reopening the same
        // code keeps its state.
        setState(QStringLiteral("idle"));
    }
    m_open = true;
    m_deps.inbox->watchIncoming();
    m_incoming = m_deps.inbox->incoming();
    rebuildRows();
    runDetached(join());
}

void TransferJoinModel::close()
{
    if (m_frozen)
        return;
    m_open = false;
    m_deps.inbox->stopWatching();
}

QCoro::Task<> TransferJoinModel::join()
{
    if (m_state == QLatin1String("joining") || m_state == QLatin1String("joined"))
        co_return;
    QPointer<TransferJoinModel> guard(this);
    // open may switch to another code during the wait. The copy lets a late answer for the old
    // code be told apart and dropped.
    const QString code = m_code;
    setState(QStringLiteral("joining"));
    const std::optional<QString> error = co_await m_deps.sessions->join(code);
    if (!guard || !m_open || code != m_code)
        co_return;
    if (error)
        setState(QStringLiteral("failed"), *error);
    else
        setState(QStringLiteral("joined"));
}

// The id is taken by value, since a reference could dangle once the coroutine waits.
QCoro::Task<> TransferJoinModel::download(QString id)
{
    if (m_downloading.contains(id))
        co_return;
    const auto found = std::find_if(
        m_incoming.cbegin(), m_incoming.cend(), [&id](const FriendFileNotification &note) { return note.id == id; });
    if (found == m_incoming.cend())
        co_return;
    // Copied because an inbox change during the wait replaces m_incoming and would invalidate the
    // iterator.
    const FriendFileNotification note = *found;
    QPointer<TransferJoinModel> guard(this);
    m_downloading.insert(id);
    rebuildRows();
    const FriendInboxService::Saved saved = co_await m_deps.inbox->downloadToPhone(note);
    if (!guard)
        co_return;
    // The mark goes before the m_open check; otherwise a file finished after closing could never
    // be requested again.
    m_downloading.remove(id);
    rebuildRows();
    if (!m_open)
        co_return;
    if (saved.path) {
        const QString location
            = saved.toGallery ? QStringLiteral("Pictures/Velstrom") : QStringLiteral("Downloads/Velstrom");
        m_deps.toasts->success(text(QStringLiteral("file_saved_to"),
            {{QStringLiteral("name"), note.filename}, {QStringLiteral("location"), location}}));
    } else {
        m_deps.toasts->userError(saved.error.value_or(text(QStringLiteral("download_failed"))));
    }
}

void TransferJoinModel::requestJoin()
{
    runDetached(join());
}

void TransferJoinModel::requestDownload(const QString &id)
{
    runDetached(download(id));
}

void TransferJoinModel::finish()
{
    close();
    if (m_deps.done)
        m_deps.done();
}

void TransferJoinModel::showForTour(QString code, QString state, QString error, QList<FriendFileNotification> files)
{
    // close must run before m_frozen is set, because it does nothing on a frozen model.
    close();
    m_frozen = true;
    m_open = true;
    m_code = std::move(code);
    m_incoming = std::move(files);
    rebuildRows();
    setState(state, error);
}

void TransferJoinModel::setState(const QString &state, const QString &error)
{
    // An unchanged state with the same error text sends no signal.
    if (state == m_state && error == m_error)
        return;
    m_state = state;
    m_error = error;
    Q_EMIT stateChanged();
}

void TransferJoinModel::rebuildRows()
{
    QList<ReceivedRowsModel::Row> rows;
    for (const FriendFileNotification &note : std::as_const(m_incoming)) {
        ReceivedRowsModel::Row row;
        row.id = note.id;
        row.name = note.filename;
        row.detail = note.fromName + QStringLiteral(" · ") + formatBytes(note.bytes);
        row.downloading = m_downloading.contains(note.id);
        rows.append(row);
    }
    m_rows.setRows(rows);
}

void TransferJoinModel::runDetached(QCoro::Task<> task)
{
    // The callback is empty because the tasks report through state, rows and toasts themselves.
    QCoro::connect(std::move(task), this, [] {});
}

} // namespace velstrom
