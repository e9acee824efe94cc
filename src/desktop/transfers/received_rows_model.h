#pragma once

#include "ui/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// One section of the received panel: phone files or friend files. Rows
// that stay in place keep their delegates across reloads.
class ReceivedRowsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the received-files panel")
public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        NameRole,
        DetailRole,
        DownloadingRole,
        PathRole, // where the file is on this PC; empty while unknown
    };

    struct Row {
        QString id;
        QString name;
        QString detail;
        bool downloading = false;
        QString path;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row> &rows() const { return m_rows; }
    void setRows(QList<Row> rows);

private:
    QList<Row> m_rows;
};

} // namespace velstrom
