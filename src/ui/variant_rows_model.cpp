/*
 * Turns a list of value maps into keyed rows and serves each whole map to delegates under one
 * role, `modelData`; replaceRows() decides between a model reset and single-row changes.
 */
#include "ui/variant_rows_model.h"

namespace velstrom {

namespace {
constexpr int modelDataRole = Qt::UserRole + 1;
}

VariantRowsModel::VariantRowsModel(KeyOf keyOf, QObject *parent)
    : KeyedListModel(parent)
    , m_keyOf(std::move(keyOf))
{
}

int VariantRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VariantRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != modelDataRole)
        return {};
    return m_rows.at(index.row()).values;
}

QHash<int, QByteArray> VariantRowsModel::roleNames() const
{
    return {{modelDataRole, "modelData"}};
}

void VariantRowsModel::setRows(const QVariantList &rows)
{
    QList<Row> next;
    next.reserve(rows.size());
    for (const QVariant &row : rows) {
        QVariantMap values = row.toMap();
        // The key is taken before `values` is moved into the row. A changed key, or a changed
        // order of keys, resets the model.
        QString id = m_keyOf(values);
        next.append(Row {std::move(id), std::move(values)});
    }
    replaceRows(m_rows, std::move(next));
}

} // namespace velstrom
