/*
 * Turns the loosely typed fields of a catalog item into strings QML can show: picture sources,
 * last-played text and hours. The picture methods take the first non-empty of several keys, then
 * accept an http address or hand image data to dataUrl for checking; an empty string means no
 * usable picture. The methods are static and keep no state.
 */
#include "desktop/library/catalog_images.h"

#include "desktop/library/game_time_format.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>

namespace velstrom {

namespace {

QString textOf(const QVariantMap &item, const char *key)
{
    const QVariant value = item.value(QLatin1String(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

QString firstText(const QVariantMap &item, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        QString text = textOf(item, key);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

QString CatalogImages::dataUrl(const QString &text)
{
    // With no comma lastIndexOf gives -1, so mid(0) keeps the whole bare text;
    // "data:image/jpeg;base64,QUJD" gives "QUJD".
    const QString payload = text.mid(text.lastIndexOf(u',') + 1).trimmed();
    if (payload.isEmpty())
        return {};
    // Decoded only to check validity; the payload text itself goes into the result.
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    // The image reader recognises the format from the bytes themselves.
    return QStringLiteral("data:image/png;base64,") + payload;
}

QString CatalogImages::coverUrl(const QVariantMap &item, bool preferPortrait)
{
    QString url = preferPortrait ? textOf(item, "cover_url_portrait") : QString();
    if (url.isEmpty())
        url = firstText(item, {"cover_url", "cover"});
    return url.startsWith(QLatin1String("http")) ? url : QString();
}

QString CatalogImages::coverFallbackData(const QVariantMap &item)
{
    // Looks at icon before icon_url, the reverse of iconSource, so an item with both can yield
    // different pictures.
    const QString icon = firstText(item, {"icon", "icon_url"});
    if (icon.isEmpty() || icon.startsWith(QLatin1String("http")))
        return {};
    return dataUrl(icon);
}

bool CatalogImages::hasExecutable(const QVariantMap &item)
{
    // Tests only that a key exists; a null or empty value counts too.
    return item.contains(QStringLiteral("exe")) || item.contains(QStringLiteral("exe_path"))
        || item.contains(QStringLiteral("install_dir"));
}

QString CatalogImages::iconSource(const QVariantMap &item)
{
    const QString source = firstText(item, {"icon_url", "icon"});
    if (source.isEmpty())
        return {};
    if (source.startsWith(QLatin1String("http")))
        return source;
    return dataUrl(source);
}

} // namespace velstrom

namespace velstrom {

QString CatalogImages::lastPlayed(const QVariant &value)
{
    // A missing value becomes Undefined, which the formatter shows as "Never".
    return formatGameLastPlayed(value.isValid() ? QJsonValue::fromVariant(value) : QJsonValue(QJsonValue::Undefined),
        QDateTime::currentDateTime());
}

QString CatalogImages::hours(const QVariant &value)
{
    return formatGameHours(value.isValid() ? QJsonValue::fromVariant(value) : QJsonValue(QJsonValue::Undefined));
}

} // namespace velstrom
