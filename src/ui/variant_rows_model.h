#pragma once

#include "ui/keyed_list_model.h"

#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velstrom {

// Rows of named values for a view. A delegate reads its row as `modelData`,
// as it would from a plain list, but an update keeps the delegates: while the
// rows' keys stay in the same order, only the rows that differ are reported
// changed (a relative time moving on redraws one text, it does not rebuild
// the list).
class VariantRowsModel final : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a view-model")
public:
    // `keyOf` names a row's identity: what stays while its other values change.
    using KeyOf = std::function<QString(const QVariantMap &)>;

    explicit VariantRowsModel(KeyOf keyOf, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QVariantList &rows);

private:
    struct Row {
        QString id;
        QVariantMap values;
        friend bool operator==(const Row &, const Row &) = default;
    };

    KeyOf m_keyOf;
    QList<Row> m_rows;
};

} // namespace velstrom
