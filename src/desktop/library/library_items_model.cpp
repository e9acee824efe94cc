/*
 * Presents a filtered catalog to a Qt view as a flat list of positions into a stored JSON array.
 * An update compares what is shown with what is wanted, then resets for a different catalog, or
 * moves or rewrites rows within the same one. Views read entries back by role, one converted entry
 * at a time.
 */
#include "desktop/library/library_items_model.h"

#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace velstrom {

namespace {

// Runs [first, last] of consecutive positions in `list` whose values are missing from `other` (both ascending).
QList<std::pair<int, int>> runsMissingFrom(const QList<int> &list, const QList<int> &other)
{
    // Walks both lists once, which works only because both ascend. Runs join neighbouring
    // positions, not neighbouring values: for list {0, 1, 2, 5, 7} and other {1, 7}, the values 0,
    // 2 and 5 are missing, giving the runs [0, 0] and [2, 3].
    QList<std::pair<int, int>> runs;
    qsizetype j = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        while (j < other.size() && other.at(j) < list.at(i))
            ++j;
        if (j < other.size() && other.at(j) == list.at(i))
            continue;
        const int position = static_cast<int>(i);
        if (!runs.isEmpty() && runs.last().second == position - 1)
            runs.last().second = position;
        else
            runs.append({position, position});
    }
    return runs;
}

} // namespace

bool LibraryItemsModel::show(const QJsonArray &source, const QList<int> &rows)
{
    if (!sameEntriesShown(source, rows)) {
        if (source != m_source) {
            reset(source, rows);
            return true;
        }
        if (!moveTo(rows))
            rewriteTo(rows);
        return true;
    }
    // The same entries in a fresh copy of the catalog (a poll): nothing to redraw.
    m_source = source;
    return false;
}

bool LibraryItemsModel::sameEntriesShown(const QJsonArray &source, const QList<int> &rows) const
{
    if (rows.size() != m_rows.size())
        return false;
    // Within one source, a position identifies its entry, so comparing integers is enough. Across
    // two sources positions may have shifted, so the entries themselves are compared.
    const bool sameSource = source == m_source;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i) != m_rows.at(i) && sameSource)
            return false;
        if (!sameSource && source.at(rows.at(i)) != m_source.at(m_rows.at(i)))
            return false;
    }
    return true;
}

bool LibraryItemsModel::moveTo(const QList<int> &rows)
{
    // Removed runs are numbered by the old rows and added runs by the new ones, which is why the
    // two loops below need opposite directions.
    const QList<std::pair<int, int>> removed = runsMissingFrom(m_rows, rows);
    const QList<std::pair<int, int>> added = runsMissingFrom(rows, m_rows);
    if (removed.size() + added.size() > maxChangedRuns)
        return false;
    const auto startsInView
        = [](const QList<std::pair<int, int>> &runs) { return !runs.isEmpty() && runs.first().first < leadingRows; };
    // The runs ascend, so the first one tells whether any change touches the leading rows: a run
    // starting at row 47 is refused, one starting at 48 is moved. Both refusals come before m_rows
    // is touched, so rewriteTo() starts from the old rows.
    if (startsInView(removed) || startsInView(added))
        return false;
    const int countBefore = count();
    // From the end, so the earlier rows keep their numbers.
    for (auto run = removed.crbegin(); run != removed.crend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        m_rows.remove(run->first, run->second - run->first + 1);
        endRemoveRows();
    }
    // In order: every row before an added run is in place by then.
    for (const auto &[first, last] : added) {
        beginInsertRows({}, first, last);
        for (int position = first; position <= last; ++position)
            m_rows.insert(position, rows.at(position));
        endInsertRows();
    }
    if (count() != countBefore)
        Q_EMIT countChanged();
    return true;
}

void LibraryItemsModel::rewriteTo(const QList<int> &rows)
{
    const qsizetype before = m_rows.size();
    if (rows.size() < before) {
        // The length is settled at the tail first, inside the begin/end pair that Qt requires. The
        // rows before it still hold their old positions until the copy below.
        beginRemoveRows({}, static_cast<int>(rows.size()), static_cast<int>(before) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    } else if (rows.size() > before) {
        beginInsertRows({}, static_cast<int>(before), static_cast<int>(rows.size()) - 1);
        m_rows.append(rows.mid(before));
        endInsertRows();
    }
    // Only the span of kept rows whose entry changed is drawn again.
    const qsizetype kept = std::min(before, rows.size());
    // Narrows the change from both ends. Going from {0, 1, 2, 3, 4} to {0, 2, 3} cuts the tail to
    // leave {0, 1, 2}, then finds first = 1 and last = 2, so only rows 1 and 2 are announced. When
    // nothing differs, first reaches kept and no signal is sent.
    qsizetype first = 0;
    while (first < kept && m_rows.at(first) == rows.at(first))
        ++first;
    qsizetype last = kept - 1;
    while (last > first && m_rows.at(last) == rows.at(last))
        --last;
    std::copy(rows.cbegin() + first, rows.cbegin() + kept, m_rows.begin() + first);
    if (first < kept)
        Q_EMIT dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)), {EntryRole});
    if (rows.size() != before)
        Q_EMIT countChanged();
}

void LibraryItemsModel::reset(const QJsonArray &source, const QList<int> &rows)
{
    // Compared before m_rows is replaced, since afterwards the sizes would be equal.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_source = source;
    m_rows = rows;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

QJsonObject LibraryItemsModel::entryAt(int row) const
{
    // A row outside the list gives an empty object instead of indexing past the end.
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_source.at(m_rows.at(row)).toObject();
}

int LibraryItemsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be one of its rows, has no children.
    return parent.isValid() ? 0 : count();
}

QVariant LibraryItemsModel::data(const QModelIndex &index, int role) const
{
    if (role != EntryRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return entryAt(index.row()).toVariantMap();
}

QHash<int, QByteArray> LibraryItemsModel::roleNames() const
{
    return {{EntryRole, QByteArrayLiteral("entry")}};
}

} // namespace velstrom
