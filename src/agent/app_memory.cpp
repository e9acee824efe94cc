/*
 * Caps and orders the agent's lists before they are kept. Limits cut from the end, so for apps the
 * sort has to run before the cut, or recently used apps late in the list would be lost.
 */
#include "agent/app_memory.h"

#include <QVariant>

#include <algorithm>

namespace velstrom {

namespace {

QJsonArray firstOf(const QJsonArray &list, int count)
{
    QJsonArray result;
    for (qsizetype i = 0; i < list.size() && i < count; ++i)
        result.append(list.at(i));
    return result;
}

// Missing and null values become empty text, and numbers become their digits, so mixed types can
// still be compared.
QString textOf(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    return value.toVariant().toString();
}

} // namespace

QStringList AppMemory::trimLines(const QStringList &lines)
{
    return lines.mid(0, maxLines);
}

QJsonArray AppMemory::trimLines(const QJsonArray &lines)
{
    return firstOf(lines, maxLines);
}

QJsonArray AppMemory::trimGames(const QJsonArray &games)
{
    return firstOf(games, maxGames);
}

QJsonArray AppMemory::trimApps(const QJsonArray &apps)
{
    return firstOf(sortAppsByUsage(apps), maxApps);
}

QJsonArray AppMemory::sortAppsByUsage(const QJsonArray &apps)
{
    // An entry that is not an object becomes an empty one, so the count stays the same.
    QList<QJsonObject> copies;
    copies.reserve(apps.size());
    for (const QJsonValue &value : apps)
        copies.append(value.toObject());
    std::stable_sort(copies.begin(), copies.end(), [](const QJsonObject &a, const QJsonObject &b) {
        // Only a JSON true counts as used; 1, "true" or a missing key does not.
        const bool usedA = a.value(QLatin1String("used")) == QJsonValue(true);
        const bool usedB = b.value(QLatin1String("used")) == QJsonValue(true);
        if (usedA != usedB)
            return usedA;
        // Compared as text with the larger first: "09:30" comes before "08:15", and a missing
        // value comes last.
        const QString lastA = textOf(a.value(QLatin1String("last_used")));
        const QString lastB = textOf(b.value(QLatin1String("last_used")));
        if (lastA != lastB)
            return lastA > lastB;
        return textOf(a.value(QLatin1String("name"))) < textOf(b.value(QLatin1String("name")));
    });
    QJsonArray result;
    for (const QJsonObject &copy : copies)
        result.append(copy);
    return result;
}

bool AppMemory::mapsEqual(const QJsonObject &a, const QJsonObject &b)
{
    // With equal sizes, finding each key of a in b is enough; b cannot hold an extra one.
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (!b.contains(it.key()) || b.value(it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace velstrom
