#pragma once

#include "ui/keyed_list_model.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// The card tiles of the open notebook, in the order of cardsOf.
class CardListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the notebook screen")
public:
    enum Role {
        CardIdRole = Qt::UserRole + 1,
        IsChecklistRole,
        TitleRole, // as stored; the view shows "To-Do" or "Text" for a blank one
        PreviewRole,
        CardColorRole,
        FavoriteRole,
        ItemsRole, // the first 4 items as {text, done}
        ItemCountRole,
        DoneCountRole,
        TotalCountRole,
        IsOpenRole,
    };

    struct Row {
        QString id;
        bool checklist = false;
        QString title;
        QString preview;
        QColor color;
        bool favorite = false;
        QVariantList items;
        int itemCount = 0;
        int doneCount = 0;
        int totalCount = 0;
        friend bool operator==(const Row &, const Row &) = default;
    };

    // A tile shows a few lines: longer texts are cut here rather than laid
    // out whole by the view.
    static constexpr qsizetype previewLimit = 400;

    using KeyedListModel::KeyedListModel;

    static Row rowOf(const QJsonObject &card);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row> &rows() const { return m_rows; }
    void setRows(QList<Row> rows);
    void setOpenId(const QString &id);

private:
    QList<Row> m_rows;
    QString m_openId;
};

} // namespace velstrom
