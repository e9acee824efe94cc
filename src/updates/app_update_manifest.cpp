/*
 * Turns the published JSON manifest and the installed package's build text into typed values,
 * giving defaults instead of errors for wrong input. fromJson reads the general fields, then takes
 * the build through buildFrom and each platform's address through urlOf. Builds from either source
 * come out as zero or above, with 0 meaning unusable, so callers can compare them directly. A
 * malformed size or digest does not stop the parse; it clears windowsEntryValid, which the update
 * check tests before making an offer.
 */
#include "updates/app_update_manifest.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace velstrom {

namespace {

std::optional<QString> urlOf(const QJsonValue &entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    if (!object.contains(QStringLiteral("url")))
        return std::nullopt;
    const QJsonValue url = object.value(QStringLiteral("url"));
    return url.isString() ? url.toString() : url.toVariant().toString();
}

std::optional<qint64> integerText(const QString &raw)
{
    bool ok = false;
    const qint64 value = raw.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

qint64 AppUpdateManifest::buildFrom(const QJsonValue &value)
{
    qint64 build = 0;
    if (value.isDouble()) {
        const double number = std::trunc(value.toDouble());
        // The bound lies below 2^53, where a double still holds every integer exactly, and it
        // keeps the cast in range. 2.9 gives 2, and -3 ends as 0.
        if (std::isfinite(number) && std::abs(number) < 9.0e15)
            build = static_cast<qint64>(number);
    } else if (value.isString()) {
        build = integerText(value.toString()).value_or(0);
    }
    // A build below zero is no build at all.
    return build > 0 ? build : 0;
}

qint64 AppUpdateManifest::parseBuild(const QString &buildNumber)
{
    const QString text = buildNumber.trimmed();
    if (text.isEmpty())
        return 0;
    const qsizetype plus = text.lastIndexOf(QLatin1Char('+'));
    // "1.4.0+57" gives 57. In "57+" the plus is last, so the whole text is parsed, fails and gives
    // 0.
    const QString part = plus >= 0 && plus < text.size() - 1 ? text.mid(plus + 1) : text;
    const qint64 build = integerText(part).value_or(0);
    return build > 0 ? build : 0;
}

AppUpdateManifest AppUpdateManifest::fromJson(const QJsonObject &object)
{
    AppUpdateManifest manifest;
    manifest.version = object.value(QStringLiteral("version")).toString();
    manifest.build = buildFrom(object.value(QStringLiteral("build")));
    manifest.notes = object.value(QStringLiteral("notes")).toString();
    // Only a JSON true forces the update; 1 or the text "true" does not.
    manifest.force = object.value(QStringLiteral("force")) == QJsonValue(true);
    manifest.androidUrl = urlOf(object.value(QStringLiteral("android")));
    const QJsonValue windows = object.value(QStringLiteral("windows"));
    manifest.windowsUrl = urlOf(windows);
    if (windows.isObject()) {
        const QJsonObject entry = windows.toObject();
        if (entry.contains(QStringLiteral("size"))) {
            const QJsonValue size = entry.value(QStringLiteral("size"));
            const double number = size.toDouble(-1);
            // 1024 passes, while 10.5, -1 or the text "1024" spoils the entry. A missing size
            // leaves it valid.
            if (!size.isDouble() || number < 0 || number != std::trunc(number) || number > 9.0e15)
                manifest.windowsEntryValid = false;
            else
                manifest.windowsSize = static_cast<qint64>(number);
        }
        if (entry.contains(QStringLiteral("sha256"))) {
            static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
            const QString digest = entry.value(QStringLiteral("sha256")).toString();
            if (!hex.match(digest).hasMatch())
                manifest.windowsEntryValid = false;
            else
                manifest.windowsSha256 = digest.toLower().toLatin1();
        }
    }
    return manifest;
}

} // namespace velstrom
