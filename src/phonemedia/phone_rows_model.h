#pragma once

#include "ui/keyed_list_model.h"

#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// A list of the phone panels (threads, bubbles, calls, photos): each row is
// an id and named values, one role per name. Rows that keep their place keep
// their delegates across the panels' frequent reloads.
class PhoneRowsModel final : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a phone panel")
public:
    struct Row {
        QString id;
        QVariantMap values;
        friend bool operator==(const Row &, const Row &) = default;
    };

    // `roles` are the value names the delegates read, besides "rowId".
    explicit PhoneRowsModel(QList<QByteArray> roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row> &rows() const { return m_rows; }
    void setRows(QList<Row> rows);
    Q_INVOKABLE QVariantMap get(int row) const;

private:
    QList<QByteArray> m_roles;
    QList<Row> m_rows;
};

} // namespace velstrom
