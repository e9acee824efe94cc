#include "ui/variant_rows_model.h"

#include "ui/keyed_rows.h"

namespace velstrom {

namespace {
constexpr int modelDataRole = Qt::UserRole + 1;
}

VariantRowsModel::VariantRowsModel(KeyOf keyOf, QObject *parent)
    : QAbstractListModel(parent)
    , m_keyOf(std::move(keyOf))
{
}

int VariantRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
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
        QString id = m_keyOf(values);
        next.append(Row {std::move(id), std::move(values)});
    }
    replaceKeyedRows(
        m_rows, std::move(next),
        [this](const auto &apply) {
            const int before = count();
            beginResetModel();
            apply();
            endResetModel();
            if (count() != before)
                Q_EMIT countChanged();
        },
        [this](int row) {
            const QModelIndex changed = index(row);
            Q_EMIT dataChanged(changed, changed);
        });
}

} // namespace velstrom
