/*
 * Holds a checklist's rows for editing and tells attached views of each change. The edit methods
 * tolerate a bad row number: setText, setDone and remove return false, insertEmpty clamps. A true
 * result means the list really changed, so a caller can tell an edit from a repeat.
 */
#include "notebook/checklist_rows_model.h"

#include <algorithm>

namespace velstrom {

int ChecklistRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ChecklistRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == TextRole)
        return row.text;
    if (role == DoneRole)
        return row.done;
    return {};
}

QHash<int, QByteArray> ChecklistRowsModel::roleNames() const
{
    return {{TextRole, "rowText"}, {DoneRole, "done"}};
}

void ChecklistRowsModel::setRows(QList<Row> rows)
{
    // Equal rows cause no reset, which would make views drop their delegates and current position.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
}

bool ChecklistRowsModel::setText(int row, const QString &text)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).text == text)
        return false;
    m_rows[row].text = text;
    Q_EMIT dataChanged(index(row), index(row), {TextRole});
    return true;
}

bool ChecklistRowsModel::setDone(int row, bool done)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).done == done)
        return false;
    m_rows[row].done = done;
    Q_EMIT dataChanged(index(row), index(row), {DoneRole});
    return true;
}

bool ChecklistRowsModel::remove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    // Qt needs the begin call before the list changes and the end call after it, or views lose
    // track of their rows.
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
    return true;
}

int ChecklistRowsModel::insertEmpty(int row)
{
    // With 3 rows, 9 becomes 3 (append) and -2 becomes 0.
    const int at = std::clamp(row, 0, static_cast<int>(m_rows.size()));
    beginInsertRows({}, at, at);
    m_rows.insert(at, Row {});
    endInsertRows();
    Q_EMIT countChanged();
    return at;
}

} // namespace velstrom
