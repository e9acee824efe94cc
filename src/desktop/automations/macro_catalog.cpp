/*
 * Turns the agent's app and game answers into sorted lists and derives the editor's drop-down
 * entries from them. The game values, labels and index share one layout, with "no game" at 0 and
 * game i at i + 1, so a change to one has to be made in the others.
 */
#include "desktop/automations/macro_catalog.h"

#include "agent/pc_catalog_service.h"
#include "desktop/automations/macro_steps.h"

#include <QJsonObject>

#include <algorithm>

namespace velstrom {

namespace {

// The fallback key is read when the first one is missing or gives empty text.
QString firstText(const QJsonObject &item, const char *key, const char *fallback)
{
    const QString text = MacroSteps::textOf(item.value(QLatin1String(key)));
    return text.isEmpty() ? MacroSteps::textOf(item.value(QLatin1String(fallback))) : text;
}

template<typename T> void sortByName(QList<T> &list)
{
    // Stable, so entries whose names differ only in case keep the agent's order.
    std::stable_sort(list.begin(), list.end(),
        [](const T &a, const T &b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
}

} // namespace

QList<MacroApp> MacroCatalog::apps(const QByteArray &body)
{
    QList<MacroApp> list;
    for (const QJsonValue &value : PcCatalogService::listFromBody(body)) {
        if (!value.isObject())
            continue;
        const QJsonObject item = value.toObject();
        const QString name = firstText(item, "name", "app_name");
        // The exe may be empty; only the name is required.
        if (!name.isEmpty())
            list.append({name, firstText(item, "exe", "path")});
    }
    sortByName(list);
    return list;
}

QList<MacroGame> MacroCatalog::games(const QByteArray &body)
{
    QList<MacroGame> list;
    for (const QJsonValue &value : PcCatalogService::listFromBody(body)) {
        if (!value.isObject())
            continue;
        const QJsonObject item = value.toObject();
        const QString name = MacroSteps::textOf(item.value(QLatin1String("name")));
        const QString id = firstText(item, "id", "game_id");
        // The id is what a step stores and what gameIndex() looks for, so a game without one could
        // not be chosen.
        if (name.isEmpty() || id.isEmpty())
            continue;
        QString launcher = firstText(item, "launcher", "platform");
        list.append({name, id, launcher.isEmpty() ? QStringLiteral("steam") : launcher});
    }
    sortByName(list);
    return list;
}

QStringList MacroCatalog::appChoices(const QList<MacroApp> &apps, const QString &current)
{
    QStringList names;
    for (const MacroApp &app : apps)
        names << app.name;
    names << QStringLiteral("Discord") << QStringLiteral("Steam") << QStringLiteral("Epic Games Launcher")
          << QStringLiteral("Chrome");
    // Keeps a step's app selectable even when this PC does not list it.
    if (!current.isEmpty())
        names << current;
    // This comparison is case-sensitive, unlike the sort: "Steam" and "steam" both stay and end up
    // side by side.
    names.removeDuplicates();
    std::stable_sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QStringList MacroCatalog::gameValues(const QList<MacroGame> &games)
{
    QStringList values {noGame};
    for (const MacroGame &game : games)
        values << game.id;
    return values;
}

QStringList MacroCatalog::gameLabels(const QList<MacroGame> &games)
{
    QStringList labels {QStringLiteral("None (skip)")};
    for (const MacroGame &game : games)
        labels << game.name + QStringLiteral(" (") + game.launcher + QLatin1Char(')');
    return labels;
}

int MacroCatalog::gameIndex(const QList<MacroGame> &games, const QString &gameId)
{
    if (gameId.isEmpty())
        return 0;
    for (qsizetype i = 0; i < games.size(); ++i) {
        // Shifted by one for the "None (skip)" entry: the game at position 2 gives index 3.
        if (games.at(i).id == gameId)
            return static_cast<int>(i + 1);
    }
    // A game that is not in the list shows as none here, but the step keeps its stored id.
    return 0;
}

} // namespace velstrom
