#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velstrom {

struct MacroApp {
    QString name;
    QString exe;
    bool operator==(const MacroApp &) const = default;
};

struct MacroGame {
    QString name;
    QString id;
    QString launcher;
    bool operator==(const MacroGame &) const = default;
};

// The PC's apps and games as the macro editor offers them.
namespace MacroCatalog {

inline const QString noGame = QStringLiteral("__none__");

// From a "/apps" or "/games" answer (a list, or a map holding one): entries
// without a name (games: or without an id) left out, sorted by name.
QList<MacroApp> apps(const QByteArray &body);
QList<MacroGame> games(const QByteArray &body);

// The app drop-down: the PC's apps, the usual launchers and the step's own
// app, each once, sorted by name.
QStringList appChoices(const QList<MacroApp> &apps, const QString &current);

// The game drop-down's values: "__none__" first, then the game ids.
QStringList gameValues(const QList<MacroGame> &games);
QStringList gameLabels(const QList<MacroGame> &games);
// The entry a step shows: its game when the list has it, else "None (skip)".
int gameIndex(const QList<MacroGame> &games, const QString &gameId);

} // namespace MacroCatalog

} // namespace velstrom
