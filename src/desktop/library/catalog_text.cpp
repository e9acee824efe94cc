/*
 * Converts JSON values to display text, so callers can treat an id or name alike whether it
 * arrives as a string, a number or a boolean, and picks the first key that yields text.
 */
#include "desktop/library/catalog_text.h"

#include "core/reading.h"

#include <QVariant>

namespace velstrom {

QString CatalogText::of(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return numberText(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toVariant().toString();
}

QString CatalogText::firstOf(const QJsonObject &item, std::initializer_list<QLatin1String> keys)
{
    for (const QLatin1String &key : keys) {
        // A boolean false becomes "false", which is not empty and therefore ends the search.
        QString text = of(item.value(key));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace velstrom
