/*
 * Finds which catalog items match a search text and how many grid columns suit a width. Names are
 * folded once into a list; a query then scans that list and yields positions that index the
 * original catalog array.
 */
#include "desktop/library/library_filter.h"

#include "desktop/library/catalog_text.h"

#include <QJsonObject>

namespace velstrom {

QStringList LibraryFilter::searchNames(const QJsonArray &items)
{
    QStringList names;
    names.reserve(items.size());
    // Each item adds a name, even one that is not an object, so that index i here stays index i in
    // the catalog.
    for (const QJsonValue &item : items)
        names.append(CatalogText::of(item.toObject().value(QLatin1String("name"))).toCaseFolded());
    return names;
}

QList<int> LibraryFilter::matching(const QStringList &searchNames, const QString &query)
{
    QList<int> result;
    result.reserve(searchNames.size());
    // Folding both sides once matches what a case-insensitive comparison of
    // each character does, and leaves the fast case-sensitive search.
    const QString needle = query.toCaseFolded();
    for (qsizetype i = 0; i < searchNames.size(); ++i) {
        if (needle.isEmpty() || searchNames.at(i).contains(needle))
            result.append(static_cast<int>(i));
    }
    return result;
}

QList<int> LibraryFilter::matching(const QJsonArray &items, const QString &query)
{
    return matching(searchNames(items), query);
}

int LibraryFilter::columnsFor(qreal width)
{
    // The bounds are exclusive: a width of exactly 900 gives 4 columns, and 640 gives 3.
    if (width > 900)
        return 5;
    if (width > 640)
        return 4;
    if (width > 420)
        return 3;
    return 2;
}

} // namespace velstrom
