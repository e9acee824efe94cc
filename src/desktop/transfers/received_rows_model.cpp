#include "desktop/transfers/received_rows_model.h"

namespace velstrom {

int ReceivedRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ReceivedRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case RowIdRole:
        return row.id;
    case NameRole:
        return row.name;
    case DetailRole:
        return row.detail;
    case DownloadingRole:
        return row.downloading;
    case PathRole:
        return row.path;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReceivedRowsModel::roleNames() const
{
    return {{RowIdRole, "rowId"}, {NameRole, "name"}, {DetailRole, "detail"}, {DownloadingRole, "downloading"},
        {PathRole, "path"}};
}

void ReceivedRowsModel::setRows(QList<Row> rows)
{
    bool sameIds = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows.at(i).id == m_rows.at(i).id;
    if (!sameIds) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i) == m_rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

} // namespace velstrom
