/*
 * Turns the JSON of notebook cards into flat rows and serves them to a QML view by role. rowOf
 * does the reading once per card, so data() only returns prepared fields. The exception is the
 * open flag, which is worked out on request by comparing the row's id with the id given to
 * setOpenId; changing the open card therefore leaves the stored rows untouched.
 */
#include "notebook/card_list_model.h"

#include "core/reading.h"
#include "notebook/notebook_models.h"

#include <QJsonArray>

namespace velstrom {

CardListModel::Row CardListModel::rowOf(const QJsonObject &card)
{
    Row row;
    row.id = NotebookModels::idText(card.value(QStringLiteral("id")));
    row.checklist = NotebookModels::isChecklist(card);
    row.title = NotebookModels::text(card.value(QStringLiteral("title")));
    row.preview = NotebookModels::cardPreview(card).left(previewLimit);
    const QJsonValue color = card.value(QStringLiteral("color"));
    // A colour that is missing, not a number or without a whole value falls back to the first
    // palette entry.
    const qint64 argb = color.isDouble() ? wholeNumberOf(color.toDouble()).value_or(NotebookModels::cardPalette.at(0))
                                         : NotebookModels::cardPalette.at(0);
    // The cast keeps the low 32 bits, and fromRgba, unlike fromRgb, keeps the alpha byte.
    row.color = QColor::fromRgba(static_cast<QRgb>(argb));
    const QJsonValue favorite = card.value(QStringLiteral("favorite"));
    row.favorite = favorite.isBool() && favorite.toBool();
    if (row.checklist) {
        const QJsonArray items = card.value(QStringLiteral("items")).toArray();
        // Counts every array element, while row.items holds at most 4: a list of 6 gives itemCount
        // 6 and 4 entries. An element that is not an object still takes one of those places, as an
        // item that is not done.
        row.itemCount = static_cast<int>(items.size());
        for (qsizetype i = 0; i < items.size() && i < 4; ++i) {
            const QJsonObject item = items.at(i).toObject();
            const QJsonValue done = item.value(QStringLiteral("done"));
            row.items.append(QVariantMap {
                {QStringLiteral("text"), NotebookModels::text(item.value(QStringLiteral("text"))).left(previewLimit)},
                {QStringLiteral("done"), done.isBool() && done.toBool()}});
        }
        row.doneCount = NotebookModels::checklistDoneCount(card);
        row.totalCount = NotebookModels::checklistTotalCount(card);
    }
    return row;
}

int CardListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case CardIdRole:
        return row.id;
    case IsChecklistRole:
        return row.checklist;
    case TitleRole:
        return row.title;
    case PreviewRole:
        return row.preview;
    case CardColorRole:
        return row.color;
    case FavoriteRole:
        return row.favorite;
    case ItemsRole:
        return row.items;
    case ItemCountRole:
        return row.itemCount;
    case DoneCountRole:
        return row.doneCount;
    case TotalCountRole:
        return row.totalCount;
    case IsOpenRole:
        return row.id == m_openId;
    default:
        return {};
    }
}

QHash<int, QByteArray> CardListModel::roleNames() const
{
    return {{CardIdRole, "cardId"}, {IsChecklistRole, "isChecklist"}, {TitleRole, "title"}, {PreviewRole, "preview"},
        {CardColorRole, "cardColor"}, {FavoriteRole, "favorite"}, {ItemsRole, "items"}, {ItemCountRole, "itemCount"},
        {DoneCountRole, "doneCount"}, {TotalCountRole, "totalCount"}, {IsOpenRole, "isOpen"}};
}

void CardListModel::setRows(QList<Row> rows)
{
    replaceRows(m_rows, std::move(rows));
}

void CardListModel::setOpenId(const QString &id)
{
    if (id == m_openId)
        return;
    m_openId = id;
    // Both the row that was open and the one now open may change, so the whole range is announced
    // without looking up either. With 3 rows that is 0 to 2; with none there is no valid last
    // index.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {IsOpenRole});
}

} // namespace velstrom
