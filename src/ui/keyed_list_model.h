#pragma once

#include "ui/keyed_rows.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// A list model whose rows carry an id, so that updates keep the delegates of
// rows that keep their place (see replaceKeyedRows).
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

protected:
    template<typename Row> void replaceRows(QList<Row> &rows, QList<Row> next)
    {
        replaceKeyedRows(
            rows, std::move(next),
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
};

} // namespace velstrom
