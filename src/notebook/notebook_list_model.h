#pragma once

#include "ui/keyed_list_model.h"

#include <QColor>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// Notebooks as rows (the rail and the covers grid). Rows carry raw values;
// the view words them in the current language.
class NotebookListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the notebook screen")
public:
    enum Role {
        NotebookIdRole = Qt::UserRole + 1,
        TitleRole, // "" when missing: the view shows its fallback
        CoverColorRole,
        CoverShadeRole, // the darker end of the cover's gradient
        CardCountRole,
        IsOpenRole,
    };

    struct Row {
        QString id;
        QString title;
        QColor cover;
        int cardCount = 0;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedListModel::KeyedListModel;

    static Row rowOf(const QJsonObject &notebook);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row> &rows() const { return m_rows; }
    // Keeps the delegates of rows that stay in place; resets only when the
    // set or order of notebooks changed.
    void setRows(QList<Row> rows);
    void setOpenId(const QString &id);

private:
    QList<Row> m_rows;
    QString m_openId;
};

} // namespace velstrom
