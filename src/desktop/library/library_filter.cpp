#include "desktop/library/library_filter.h"

#include "desktop/library/catalog_text.h"

#include <QJsonObject>

namespace velstrom {

QList<int> LibraryFilter::matching(const QJsonArray &items, const QString &query)
{
    QList<int> result;
    result.reserve(items.size());
    const QString needle = query.toLower();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (needle.isEmpty()
            || CatalogText::of(items.at(i).toObject().value(QLatin1String("name")))
                   .contains(needle, Qt::CaseInsensitive))
            result.append(static_cast<int>(i));
    }
    return result;
}

int LibraryFilter::columnsFor(qreal width)
{
    if (width > 900)
        return 5;
    if (width > 640)
        return 4;
    if (width > 420)
        return 3;
    return 2;
}

} // namespace velstrom
