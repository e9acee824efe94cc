/*
 * Builds the short list of recent launches for the home page. Session history comes first: entries
 * are filtered by age, stripped of repeats, cut to the limit and then completed from the catalog.
 * Only when no history entry qualifies does the catalog itself supply the list, sorted by last
 * use. Both paths use the same name lookup and the same key for repeats.
 */
#include "desktop/dashboard/recent_launch_items.h"

#include "core/reading.h"
#include "desktop/dashboard/activity_feed_items.h"
#include "desktop/library/catalog_text.h"

#include <QSet>

#include <algorithm>

namespace velstrom {

namespace {

QString entryName(const QJsonObject &entry)
{
    return CatalogText::firstOf(entry, {QLatin1String("game"), QLatin1String("name"), QLatin1String("id")}).trimmed();
}

// An entry without a type counts as a game, so "Chess" with no type and "chess" typed as game
// share the key "game:chess", while an app of that name stays separate.
QString dedupeKey(const QJsonObject &entry)
{
    QString type = CatalogText::of(entry.value(QLatin1String("type")));
    if (type.isEmpty())
        type = QStringLiteral("game");
    return type + u':' + entryName(entry).toLower();
}

QString lowerName(const QJsonObject &item)
{
    return CatalogText::of(item.value(QLatin1String("name"))).toLower();
}

// Finds the catalog item for a history entry; the first hit in array order wins, by identifier or
// by lower-case name.
std::optional<QJsonObject> findMatch(const QJsonObject &entry, const QJsonArray &apps, const QJsonArray &games)
{
    const QString type = CatalogText::of(entry.value(QLatin1String("type")));
    const QString name = entryName(entry).toLower();
    const QString id = CatalogText::of(entry.value(QLatin1String("id")));
    if (type == QLatin1String("app")) {
        for (const QJsonValue &value : apps) {
            const QJsonObject app = value.toObject();
            const QString exe = CatalogText::of(app.value(QLatin1String("exe")));
            // An app is identified by its exe, compared with the entry's id without regard to
            // case. An empty exe is excluded, or it would match an entry that has no id.
            if ((!exe.isEmpty() && exe.compare(id, Qt::CaseInsensitive) == 0) || lowerName(app) == name)
                return app;
        }
        return std::nullopt;
    }
    const QString launcher = CatalogText::of(entry.value(QLatin1String("launcher")));
    for (const QJsonValue &value : games) {
        const QJsonObject game = value.toObject();
        // The launcher narrows an id match only when the entry names one; a name match ignores the
        // launcher.
        const bool idMatches = CatalogText::of(game.value(QLatin1String("id"))) == id
            && (launcher.isEmpty() || CatalogText::of(game.value(QLatin1String("launcher"))) == launcher);
        if (idMatches || lowerName(game) == name)
            return game;
    }
    return std::nullopt;
}

} // namespace

// A numeric last_played takes precedence and loses its fraction; otherwise last_used is parsed. An
// item with neither scores 0.
qint64 RecentLaunchItems::catalogScore(const QJsonObject &item)
{
    const QJsonValue lastPlayed = item.value(QLatin1String("last_played"));
    if (lastPlayed.isDouble())
        return wholeNumberOf(std::trunc(lastPlayed.toDouble())).value_or(0);
    const QDateTime lastUsed
        = QDateTime::fromString(CatalogText::of(item.value(QLatin1String("last_used"))), Qt::ISODateWithMs);
    return lastUsed.isValid() ? lastUsed.toMSecsSinceEpoch() : 0;
}

QJsonObject RecentLaunchItems::enrich(const QJsonObject &entry, const QJsonArray &apps, const QJsonArray &games)
{
    const auto match = findMatch(entry, apps, games);
    if (!match)
        return entry;
    QJsonObject copy = entry;
    const QJsonValue matchName = match->value(QLatin1String("name"));
    if (!matchName.isUndefined() && !matchName.isNull()) {
        copy.insert(QStringLiteral("name"), matchName);
        // Written under both keys because entryName reads "game" before "name"; updating one alone
        // could leave the old name on show.
        copy.insert(QStringLiteral("game"), matchName);
    }
    for (const char *key : {"cover_url", "cover", "icon", "exe", "launcher", "id", "icon_b64"}) {
        const QJsonValue value = match->value(QLatin1String(key));
        // Empty catalog values are skipped, so they cannot wipe out what the history entry already
        // has.
        if (!CatalogText::of(value).isEmpty())
            copy.insert(QLatin1String(key), value);
    }
    return copy;
}

QJsonArray RecentLaunchItems::list(
    const QJsonArray &apps, const QJsonArray &games, int limit, const QJsonArray &history, const QDateTime &now)
{
    QJsonArray result;
    QSet<QString> seen;
    // Walks history in the order given, so the first of several repeats is the one kept. Skipped
    // entries do not count towards the limit.
    for (const QJsonValue &value : history) {
        if (result.size() >= limit)
            break;
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        if (!ActivityFeedItems::historyWithinWindow(entry, now) || entryName(entry).isEmpty())
            continue;
        const QString key = dedupeKey(entry);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(entry);
    }
    // A single qualifying entry is enough to leave the catalog out: the list then has one item and
    // is not filled up to the limit.
    if (!result.isEmpty()) {
        QJsonArray enriched;
        for (const QJsonValue &value : std::as_const(result))
            enriched.append(enrich(value.toObject(), apps, games));
        return enriched;
    }
    QList<QJsonObject> catalog;
    for (const QJsonValue &value : games) {
        QJsonObject game = value.toObject();
        // The type is set here because dedupeKey depends on it, and callers can then tell games
        // from apps in the mixed list.
        game.insert(QStringLiteral("type"), QStringLiteral("game"));
        catalog.append(game);
    }
    for (const QJsonValue &value : apps) {
        QJsonObject app = value.toObject();
        app.insert(QStringLiteral("type"), QStringLiteral("app"));
        catalog.append(app);
    }
    // The highest score comes first. The stable sort keeps equal scores in the order built above,
    // so games stay ahead of apps when neither has a recorded use.
    std::stable_sort(catalog.begin(), catalog.end(),
        [](const QJsonObject &a, const QJsonObject &b) { return catalogScore(a) > catalogScore(b); });
    for (const QJsonObject &item : std::as_const(catalog)) {
        if (result.size() >= limit)
            break;
        if (entryName(item).isEmpty())
            continue;
        const QString key = dedupeKey(item);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(item);
    }
    return result;
}

} // namespace velstrom
