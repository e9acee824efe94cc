/*
 * Builds, converts and describes macro steps, which are JSON maps holding a "type" and the keys
 * that type uses. A stored list enters through editableSteps, a changed type goes through
 * changeType, and summary turns a list into card text by way of summaryLabel and textOf. The
 * functions return new maps and leave the ones they are given alone. The only lasting state is a
 * few constant lists, whose positions double as drop-down indexes.
 */
#include "desktop/automations/macro_steps.h"

#include <cmath>

namespace velstrom {

namespace {

// Reads the name as Latin-1, so the literals passed here must stay plain ASCII.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

// The position in this list is the drop-down index, so a new type needs its label at the same
// position in typeLabels().
const QStringList &MacroSteps::types()
{
    static const QStringList list {key("wake"), key("unlock"), key("lock"), key("sleep"), key("shutdown"),
        key("restart"), key("wait"), key("launch_app"), key("launch_game"), key("open_url"), key("mute"),
        key("notify")};
    return list;
}

const QStringList &MacroSteps::typeLabels()
{
    static const QStringList list {QStringLiteral("Wake PC"), QStringLiteral("Unlock PC"), QStringLiteral("Lock PC"),
        QStringLiteral("Sleep"), QStringLiteral("Shutdown"), QStringLiteral("Restart"), QStringLiteral("Wait"),
        QStringLiteral("Open app"), QStringLiteral("Launch game (optional)"), QStringLiteral("Open URL"),
        QStringLiteral("Mute"), QStringLiteral("Notify")};
    return list;
}

int MacroSteps::typeIndex(const QString &type)
{
    // indexOf gives -1 for an unknown type, and the fallback then looks up "wait", which is
    // position 6. Looking it up keeps the fallback right when the list is reordered.
    const qsizetype index = types().indexOf(type);
    return static_cast<int>(index >= 0 ? index : types().indexOf(key("wait")));
}

QString MacroSteps::textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Fifteen significant digits hide binary rounding: 20.0 becomes "20" and 0.1 + 0.2 becomes
    // "0.3".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? key("true") : key("false");
    return {};
}

// Goes through textOf, so the number 20 and the text " 20 " both give 20. Booleans become "true"
// or "false", which do not parse, and a missing value becomes empty text, which does not parse
// either.
std::optional<double> MacroSteps::numberOf(const QJsonValue &value)
{
    bool ok = false;
    const double number = textOf(value).trimmed().toDouble(&ok);
    // "nan" parses; it is no number of seconds.
    if (!ok || std::isnan(number))
        return std::nullopt;
    return number;
}

QString MacroSteps::summaryLabel(const QJsonValue &value)
{
    if (!value.isObject())
        return {};
    const QJsonObject step = value.toObject();
    const QString type = textOf(step.value(QLatin1String("type")));
    // Returns the first listed key whose text is not empty. An empty "game_name" therefore gives
    // way to "game_id", and two empty keys give the fallback.
    auto firstText = [&step](std::initializer_list<const char *> keys, const QString &fallback) {
        for (const char *name : keys) {
            const QString text = textOf(step.value(QLatin1String(name)));
            if (!text.isEmpty())
                return text;
        }
        return fallback;
    };
    if (type == u"wake")
        return QStringLiteral("Wake");
    if (type == u"unlock")
        return QStringLiteral("Unlock");
    if (type == u"lock")
        return QStringLiteral("Lock");
    if (type == u"sleep")
        return QStringLiteral("Sleep");
    if (type == u"shutdown")
        return QStringLiteral("Shutdown");
    if (type == u"restart")
        return QStringLiteral("Restart");
    if (type == u"wait") {
        const QJsonValue seconds = step.value(QLatin1String("seconds"));
        return QStringLiteral("Wait ") + (seconds.isUndefined() ? key("1") : textOf(seconds)) + QLatin1Char('s');
    }
    if (type == u"launch_app")
        return firstText({"app_name", "path"}, QStringLiteral("App"));
    if (type == u"launch_game")
        return firstText({"game_name", "game_id"}, QStringLiteral("Game"));
    if (type == u"open_url")
        return QStringLiteral("URL");
    if (type == u"mute")
        return QStringLiteral("Mute");
    if (type == u"notify")
        return QStringLiteral("Notify");
    // An unknown type is shown by its own name. A map without a type gives empty text, which
    // summary() leaves out.
    return type;
}

// The default steps give "Wake → Wait 20s → Unlock". A value that is not an array reads as an
// empty one and gives empty text.
QString MacroSteps::summary(const QJsonValue &actions)
{
    QStringList labels;
    for (const QJsonValue &step : actions.toArray()) {
        const QString label = summaryLabel(step);
        if (!label.isEmpty())
            labels << label;
    }
    return labels.join(QStringLiteral(" → "));
}

// Starts from a map holding just the type, so keys the new type does not use are dropped: a notify
// step turned into a wait loses its title and body and gets 2 seconds.
QJsonObject MacroSteps::changeType(const QJsonObject &old, const QString &type)
{
    QJsonObject next {{key("type"), type}};
    // Null counts as missing and takes the fallback, but an empty text is a value and is kept.
    // Values are copied in their JSON type without conversion.
    auto carry = [&](const char *name, const QJsonValue &fallback) {
        const QJsonValue value = old.value(QLatin1String(name));
        next.insert(QLatin1String(name), value.isUndefined() || value.isNull() ? fallback : value);
    };
    if (type == u"wait") {
        carry("seconds", 2);
    } else if (type == u"launch_app") {
        carry("app_name", QString());
    } else if (type == u"launch_game") {
        carry("launcher", QString());
        carry("game_id", QString());
        carry("game_name", QString());
    } else if (type == u"open_url") {
        carry("url", QString());
    } else if (type == u"notify") {
        carry("title", key("Velstrom"));
        carry("body", key("Done"));
    }
    return next;
}

const QList<int> &MacroSteps::waitChoices()
{
    static const QList<int> list {1, 2, 3, 5, 10, 15, 20, 25, 30, 45, 60};
    return list;
}

// A step without a readable number shows as 2, at index 1. A number outside the list, such as 4,
// shows as 5, at index 3; the step itself keeps its 4.
int MacroSteps::waitChoiceIndex(const QJsonObject &step)
{
    const double seconds = numberOf(step.value(QLatin1String("seconds"))).value_or(2);
    for (qsizetype i = 0; i < waitChoices().size(); ++i) {
        if (seconds == waitChoices().at(i))
            return static_cast<int>(i);
    }
    return static_cast<int>(waitChoices().indexOf(5));
}

QJsonObject MacroSteps::step(const QString &type)
{
    return {{key("type"), type}};
}

QJsonObject MacroSteps::waitStep(double seconds)
{
    return {{key("type"), key("wait")}, {key("seconds"), seconds}};
}

// Both keys get the same text, so "path" is filled even though just a name is known.
QJsonObject MacroSteps::appStep(const QString &name)
{
    return {{key("type"), key("launch_app")}, {key("app_name"), name}, {key("path"), name}};
}

QList<QJsonObject> MacroSteps::defaultSteps()
{
    return {step(key("wake")), waitStep(20), step(key("unlock"))};
}

QList<QJsonObject> MacroSteps::gamingSteps(bool withGame)
{
    QList<QJsonObject> steps {step(key("wake")), waitStep(25), step(key("unlock")), waitStep(3),
        appStep(key("Discord")), waitStep(2), appStep(key("Steam"))};
    // The game step carries its three keys empty, so its summary reads "Game" until a name or id
    // is filled in.
    if (withGame) {
        steps << waitStep(4)
              << QJsonObject {{key("type"), key("launch_game")}, {key("launcher"), QString()},
                     {key("game_id"), QString()}, {key("game_name"), QString()}};
    }
    return steps;
}

QList<QJsonObject> MacroSteps::editableSteps(const QJsonValue &actions)
{
    const QJsonArray list = actions.toArray();
    if (list.isEmpty())
        return defaultSteps();
    QList<QJsonObject> steps;
    steps.reserve(list.size());
    // An entry that is not a map becomes an empty map instead of being skipped, so row numbers
    // still match the positions in the stored list.
    for (const QJsonValue &entry : list)
        steps << entry.toObject();
    return steps;
}

} // namespace velstrom
