/*
 * Turns stored notebook JSON into flat rows and serves them to QML by role name. A row is built
 * once by rowOf, and data then answers from that row, except that the open mark comes from
 * comparing its id with the separately held open id. Changing which notebook is open therefore
 * signals one role and leaves the rows alone.
 */
#include "notebook/notebook_list_model.h"

#include "core/reading.h"
#include "notebook/notebook_models.h"

#include <QJsonObject>

namespace velstrom {

NotebookListModel::Row NotebookListModel::rowOf(const QJsonObject &notebook)
{
    const QJsonValue cover = notebook.value(QStringLiteral("coverColor"));
    // Covers are 32-bit ARGB numbers above the int range (0xFF5C6BC0 is 4284246976), so the value
    // is read as a double and held in 64 bits. Without a usable number the first palette colour
    // stands in.
    const qint64 argb = cover.isDouble() ? wholeNumberOf(cover.toDouble()).value_or(NotebookModels::coverPalette.at(0))
                                         : NotebookModels::coverPalette.at(0);
    const QJsonValue notes = notebook.value(QStringLiteral("notes"));
    int cards = 0;
    for (const QJsonValue &card : notes.toArray()) {
        if (card.isObject())
            ++cards;
    }
    return Row {NotebookModels::notebookId(notebook), NotebookModels::text(notebook.value(QStringLiteral("title"))),
        QColor::fromRgba(static_cast<QRgb>(argb)), cards};
}

int NotebookListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant NotebookListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case NotebookIdRole:
        return row.id;
    case TitleRole:
        return row.title;
    case CoverColorRole:
        return row.cover;
    case CoverShadeRole:
        return row.cover.darker(135);
    case CardCountRole:
        return row.cardCount;
    case IsOpenRole:
        return row.id == m_openId;
    default:
        return {};
    }
}

QHash<int, QByteArray> NotebookListModel::roleNames() const
{
    return {{NotebookIdRole, "notebookId"}, {TitleRole, "title"}, {CoverColorRole, "coverColor"},
        {CoverShadeRole, "coverShade"}, {CardCountRole, "cardCount"}, {IsOpenRole, "isOpen"}};
}

void NotebookListModel::setRows(QList<Row> rows)
{
    replaceRows(m_rows, std::move(rows));
}

void NotebookListModel::setOpenId(const QString &id)
{
    if (id == m_openId)
        return;
    m_openId = id;
    // index(0) is invalid in an empty list, so nothing is announced then; naming the single role
    // spares views from re-reading the others.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {IsOpenRole});
}

} // namespace velstrom
