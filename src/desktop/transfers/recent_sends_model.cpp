/*
 * Lists recent file sends for QML with their live progress. begin puts a row on top and ties it to
 * a progress object, whose signals refresh that row until finish cuts the tie and records the
 * result. Callers and signal handlers refer to a row by id, since its position shifts with each
 * new send.
 */
#include "desktop/transfers/recent_sends_model.h"

#include "core/clock.h"
#include "transfer/transfer_format.h"
#include "transfer/transfer_progress.h"

namespace velstrom {

RecentSendsModel::RecentSendsModel(const Clock *clock, QObject *parent)
    : QAbstractListModel(parent)
    , m_clock(clock)
{
}

int RecentSendsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

qint64 RecentSendsModel::bytesSent(const Row &row) const
{
    // Tour rows have no progress object, so their fixed byte count comes first.
    if (row.tourSent >= 0)
        return row.tourSent;
    return row.progress ? row.progress->bytesSent() : 0;
}

QString RecentSendsModel::speedText(const Row &row) const
{
    const qint64 elapsedMs = m_clock->nowMs() - row.startedMs;
    const qint64 sent = bytesSent(row);
    // Tour speed is a quarter of the sent bytes: 8,000,000 sent shows as 2,000,000 bytes per
    // second.
    if (row.tourSent >= 0)
        return formatBytes(row.tourSent / 4) + QStringLiteral("/s");
    // A reading in the same millisecond as the start would divide by zero.
    if (elapsedMs <= 0 || sent <= 0)
        return {};
    // This is the average since the start: 3,000,000 bytes in 1,500 ms give 2,000,000 per second.
    return formatBytes(sent * 1000 / elapsedMs) + QStringLiteral("/s");
}

QVariant RecentSendsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    const bool active = row.progress || row.tourSent >= 0;
    switch (role) {
    case NameRole:
        return row.name;
    case SizeTextRole:
        return formatBytes(row.size);
    case PendingRole:
        return row.pending;
    case ActiveRole:
        return active;
    case ProgressRole:
        // An empty file has size 0 and reports 0.0 instead of dividing by it.
        return row.size > 0 ? double(bytesSent(row)) / double(row.size) : 0.0;
    case BytesTextRole:
        return formatBytes(bytesSent(row)) + QStringLiteral(" / ") + formatBytes(row.size);
    case SpeedTextRole:
        return active ? speedText(row) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentSendsModel::roleNames() const
{
    return {{NameRole, "name"}, {SizeTextRole, "sizeText"}, {PendingRole, "pending"}, {ActiveRole, "active"},
        {ProgressRole, "progress"}, {BytesTextRole, "bytesText"}, {SpeedTextRole, "speedText"}};
}

int RecentSendsModel::rowOf(int id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return i;
    }
    return -1;
}

int RecentSendsModel::begin(const QString &name, qint64 size, TransferProgress *progress)
{
    Row row;
    row.id = m_nextId++;
    row.name = name;
    row.size = size;
    row.progress = progress;
    row.startedMs = m_clock->nowMs();
    if (progress) {
        const int id = row.id;
        // The lambda keeps the id, because a later begin moves this row down.
        connect(progress, &TransferProgress::progressChanged, this, [this, id] { progressed(id); });
    }
    beginInsertRows({}, 0, 0);
    m_rows.prepend(row);
    endInsertRows();
    if (m_rows.size() > shownRows) {
        // Both bounds are inclusive: with nine rows this removes 8 to 8. A dropped row may still
        // be sending; rowOf then gives -1 and its later updates are ignored.
        beginRemoveRows({}, shownRows, int(m_rows.size()) - 1);
        m_rows.resize(shownRows);
        endRemoveRows();
    }
    Q_EMIT countChanged();
    return row.id;
}

void RecentSendsModel::finish(int id, bool ok)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    if (m_rows[row].progress)
        disconnect(m_rows[row].progress, nullptr, this, nullptr);
    m_rows[row].progress = nullptr;
    m_rows[row].pending = !ok;
    Q_EMIT dataChanged(index(row), index(row));
}

void RecentSendsModel::progressed(int id)
{
    const int row = rowOf(id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {ProgressRole, BytesTextRole, SpeedTextRole});
}

void RecentSendsModel::cancel(int row)
{
    // This only asks the transfer to stop; the row itself changes when finish is called.
    if (row >= 0 && row < m_rows.size() && m_rows.at(row).progress)
        m_rows.at(row).progress->cancel();
}

void RecentSendsModel::showForTour(const QList<std::tuple<QString, qint64, qint64>> &rows)
{
    beginResetModel();
    m_rows.clear();
    for (const auto &[name, size, sent] : rows) {
        Row row;
        // Ids keep counting across resets, so a late finish for a cleared row cannot hit a new
        // one.
        row.id = m_nextId++;
        row.name = name;
        row.size = size;
        // Sent -1 gives a done row, -2 a pending but inactive one, and 500 a pending, active row
        // with 500 bytes.
        row.pending = sent != -1;
        row.tourSent = sent >= 0 ? sent : -1;
        m_rows.append(row);
    }
    endResetModel();
    Q_EMIT countChanged();
}

} // namespace velstrom
