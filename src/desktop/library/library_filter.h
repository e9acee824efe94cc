#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velstrom::LibraryFilter {

// The items' names as the search compares them (case-folded), in catalog
// order. Prepared once per catalog list, so a keystroke reads no JSON.
QStringList searchNames(const QJsonArray &items);
// Positions of the names that contain the case-folded query, in catalog
// order; an empty query keeps everything. No trimming.
QList<int> matching(const QStringList &searchNames, const QString &query);
// The same, preparing the names first.
QList<int> matching(const QJsonArray &items, const QString &query);
// Grid columns for an available width.
int columnsFor(qreal width);

} // namespace velstrom::LibraryFilter
