/*
 * Serves a flat list of id-plus-values rows to QML, with role numbers worked out from the position
 * of each name in `m_roles`. data() and roleNames() must use the same offset.
 */
#include "phonemedia/phone_rows_model.h"

namespace velstrom {

namespace {
constexpr int rowIdRole = Qt::UserRole + 1;
}

PhoneRowsModel::PhoneRowsModel(QList<QByteArray> roles, QObject *parent)
    : KeyedListModel(parent)
    , m_roles(std::move(roles))
{
}

int PhoneRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PhoneRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == rowIdRole)
        return row.id;
    // Reverses the numbering in roleNames(): the first name has rowIdRole + 1 and gives 0.
    // Built-in roles such as Qt::DisplayRole come out negative and are refused.
    const int at = role - rowIdRole - 1;
    if (at < 0 || at >= m_roles.size())
        return {};
    return row.values.value(QString::fromLatin1(m_roles.at(at)));
}

QHash<int, QByteArray> PhoneRowsModel::roleNames() const
{
    QHash<int, QByteArray> names {{rowIdRole, "rowId"}};
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(rowIdRole + 1 + i, m_roles.at(i));
    return names;
}

void PhoneRowsModel::setRows(QList<Row> rows)
{
    replaceRows(m_rows, std::move(rows));
}

QVariantMap PhoneRowsModel::get(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    QVariantMap values = m_rows.at(row).values;
    // Inserted last, so the row's id wins over a value also named "rowId".
    values.insert(QStringLiteral("rowId"), m_rows.at(row).id);
    return values;
}

} // namespace velstrom
