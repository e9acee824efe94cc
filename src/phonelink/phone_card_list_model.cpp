/*
 * Serves rows of named values to a view and turns a complete new list into a narrower model change
 * where it can. replace() compares the keys in order and takes one of three ways: insert on top,
 * reset, or update single rows. data() and roleNames() both number the roles by their position in
 * m_roles, so that list must keep its order.
 */
#include "phonelink/phone_card_list_model.h"

namespace velstrom {

namespace {

QString keyOf(const QVariantMap &row)
{
    return row.value(QStringLiteral("key")).toString();
}

} // namespace

PhoneCardListModel::PhoneCardListModel(QList<QByteArray> roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
{
    if (!m_roles.contains("key"))
        m_roles.append("key");
}

int PhoneCardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant PhoneCardListModel::data(const QModelIndex &index, int role) const
{
    const int column = role - Qt::UserRole;
    // Roles below Qt::UserRole, such as Qt::DisplayRole, give a negative column and so an empty
    // value.
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 || column >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromLatin1(m_roles.at(column)));
}

QHash<int, QByteArray> PhoneCardListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + i, m_roles.at(i));
    return names;
}

void PhoneCardListModel::replace(QList<QVariantMap> next)
{
    const qsizetype before = m_rows.size();
    // New cards on top of the same older ones: insert only those.
    const qsizetype added = next.size() - m_rows.size();
    // For example, old keys b, c and new keys a, b, c: added is 1, new rows 1 and 2 match old rows
    // 0 and 1, so only row 0 is announced as inserted.
    bool prepended = added > 0 && !m_rows.isEmpty();
    for (qsizetype i = 0; prepended && i < m_rows.size(); ++i)
        prepended = keyOf(next.at(added + i)) == keyOf(m_rows.at(i));
    if (prepended) {
        beginInsertRows({}, 0, static_cast<int>(added - 1));
        m_rows = std::move(next);
        endInsertRows();
    } else {
        // A shorter list or a changed order fails this test and resets the model.
        bool sameKeys = next.size() == m_rows.size();
        for (qsizetype i = 0; sameKeys && i < next.size(); ++i)
            sameKeys = keyOf(next.at(i)) == keyOf(m_rows.at(i));
        if (!sameKeys) {
            beginResetModel();
            m_rows = std::move(next);
            endResetModel();
        } else {
            for (qsizetype i = 0; i < next.size(); ++i) {
                if (next.at(i) == m_rows.at(i))
                    continue;
                m_rows[i] = next.at(i);
                Q_EMIT dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
            }
        }
    }
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

} // namespace velstrom
