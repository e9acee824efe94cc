/*
 * Holds one flat list of file rows and serves it to QML: data and roleNames expose the fields, and
 * setRows passes each new list through the keyed base class.
 */
#include "desktop/transfers/received_rows_model.h"

namespace velstrom {

int ReceivedRowsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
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
    // Rows compare field by field, so a changed downloading flag alone makes a row differ.
    replaceRows(m_rows, std::move(rows));
}

} // namespace velstrom
