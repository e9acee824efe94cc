#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

namespace velstrom::LibraryFilter {

// Positions of the items whose lower-cased "name" contains the lower-cased
// query, in catalog order; an empty query keeps everything. No trimming.
QList<int> matching(const QJsonArray &items, const QString &query);
// Grid columns for an available width.
int columnsFor(qreal width);

} // namespace velstrom::LibraryFilter
