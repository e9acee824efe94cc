/*
 * Turns activity log lines, structured activity entries and session history into feed items, which
 * are maps of icon, text, time, source, away flag, tone and tint. build() puts a live session
 * first, then takes the three sources in that order; it drops entries outside their time window,
 * parses the rest into RawItem, skips repeats, decorates and stops at the limit. The public parse
 * methods return undecorated items without tone or tint, which decorate() can add to a map. Times
 * are compared as milliseconds since the epoch. Between calls only compiled patterns and a
 * per-thread cache of zone offsets are kept.
 */
#include "desktop/dashboard/activity_feed_items.h"

#include "agent/active_session.h"
#include "desktop/dashboard/feed_icons.h"
#include "desktop/library/catalog_text.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace velstrom {

namespace {

constexpr qint64 minuteMs = 60'000;
constexpr qint64 hourMs = 3'600'000;
constexpr qint64 dayMs = 86'400'000;
// Comes to 1,209,600,000 ms. withinWindow leaves the end out, so an entry exactly this old is
// already dropped.
constexpr qint64 windowMs = 14 * dayMs;

QString text(const QJsonObject &object, QLatin1String key)
{
    return CatalogText::of(object.value(key));
}

// Replaces just the first space, the one between date and clock; text without a space comes back
// unchanged.
QString withT(QString text)
{
    const qsizetype space = text.indexOf(u' ');
    if (space >= 0)
        text[space] = u'T';
    return text;
}

// The comparison is case-sensitive and the needles are lower case, so callers pass text they have
// already lowered.
bool containsAny(const QString &text, std::initializer_list<QLatin1String> needles)
{
    for (const QLatin1String &needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

// Matches a bracket at the very start of the line with at least one character inside, so "[]" does
// not count as a time.
const QRegularExpression &bracketPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\[([^\\]]+)\\]"));
    return pattern;
}

// Empty when the line does not start with a bracket. logLineWithinWindow relies on that to reject
// such lines, and formatSessionTime turns it into an empty time.
QString bracketTime(const QString &line)
{
    const auto match = bracketPattern().match(line);
    return match.hasMatch() ? withT(match.captured(1).trimmed()) : QString();
}

// The first matching test wins, so the order is part of the result: specific words come first, the
// broad launch and game words later, and the source decides only when no word matched. The
// fallback is reached for text without a known word from a source other than "mobile" or "pc".
QString iconForText(const QString &lower, const QString &source, const QString &fallback)
{
    using namespace FeedIcons;
    if (lower.contains(QLatin1String("lock")))
        return lock;
    if (lower.contains(QLatin1String("sleep")))
        return bedtime;
    if (containsAny(lower, {QLatin1String("shutdown"), QLatin1String("shut down")}))
        return power;
    if (containsAny(lower, {QLatin1String("restart"), QLatin1String("reboot")}))
        return restart;
    if (lower.contains(QLatin1String("mute")))
        return volumeOff;
    if (lower.contains(QLatin1String("screenshot")))
        return screenshot;
    if (lower.contains(QLatin1String("clipboard")))
        return paste;
    if (containsAny(lower,
            {QLatin1String("file"), QLatin1String("upload"), QLatin1String("download"), QLatin1String("sent to")}))
        return folder;
    if (containsAny(lower, {QLatin1String("pair"), QLatin1String("device")}))
        return link;
    // The space in front of "vc" keeps it from matching in the middle of a word.
    if (containsAny(lower, {QLatin1String("discord"), QLatin1String(" vc")}))
        return headphones;
    if (lower.contains(QLatin1String("notification")))
        return bell;
    if (containsAny(lower, {QLatin1String("chat"), QLatin1String("orvo")}))
        return chat;
    // Has to stand before the game test, which matches "launch" alone: "launched chrome.exe" gets
    // the apps icon here, while "launched portal" falls through to the game icon.
    if (lower.contains(QLatin1String("launch")) && containsAny(lower, {QLatin1String("app"), QLatin1String(".exe")}))
        return apps;
    if (containsAny(lower,
            {QLatin1String("launch"), QLatin1String("playing"), QLatin1String("running"), QLatin1String("game")}))
        return game;
    if (source == QLatin1String("mobile"))
        return smartphone;
    if (source == QLatin1String("pc"))
        return desktop;
    return fallback;
}

// "yyyy-MM-dd HH:mm:ss" or with "T": the agent's own format, read without
// the general ISO parser, which dominates building a long feed.
std::optional<QDateTime> parsePlainLocal(QStringView text)
{
    // The exact length makes the fixed positions below valid to read. Text with fractions of a
    // second or a zone suffix is longer and goes on to the general parser in parseTimestamp.
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || (text[10] != u' ' && text[10] != u'T')
        || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    // Reads a fixed run of ASCII digits. A stray character gives -1, which as a month, day or
    // clock part makes the date or time invalid and ends in nullopt.
    const auto number = [&text](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Local-time conversion re-reads the zone file on every call; zones
    // change their offset on whole hours, so one lookup per hour is enough.
    static thread_local QHash<qint64, int> offsets;
    // Numbers each local hour uniquely: the day count times 24 plus the hour, so 23:00 and the
    // following midnight differ by one.
    const qint64 hourKey = date.toJulianDay() * 24 + time.hour();
    auto found = offsets.constFind(hourKey);
    if (found == offsets.constEnd()) {
        // Caps the cache at about 170 days' worth of distinct hours. Clearing it costs only
        // repeated lookups, and the iterator it invalidates is replaced by the insert below. The
        // cache is per thread, so it needs no lock.
        if (offsets.size() > 4096)
            offsets.clear();
        found = offsets.insert(hourKey, QDateTime(date, time).offsetFromUtc());
    }
    // Reads the clock time as if it were UTC and then takes the offset away: 14:00 in a zone two
    // hours ahead has offset 7200 and becomes 12:00 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-*found).toUTC();
}

// An item before it becomes a map: the feed is built from plain fields and
// each item is turned into a map once.
struct RawItem {
    QString icon;
    QString text;
    // Display text such as "5m ago" or "Now", not a timestamp. It can no longer be used to compare
    // or sort items.
    QString time;
    QString source;
    bool away = false;
    // Tone and tint stay empty until decorateRaw sets them.
    QString tone;
    QString tint;
};

RawItem item(const QString &icon, const QString &text, const QString &time, const QString &source, bool away)
{
    return {icon, text, time, source, away, {}, {}};
}

QVariantMap toMap(const RawItem &raw)
{
    QVariantMap map {{QStringLiteral("icon"), raw.icon}, {QStringLiteral("text"), raw.text},
        {QStringLiteral("time"), raw.time}, {QStringLiteral("source"), raw.source}, {QStringLiteral("away"), raw.away}};
    // Empty values are left out of the map, so an undecorated item has neither key and itemTint
    // works the colour out from what is there.
    if (!raw.tone.isEmpty())
        map.insert(QStringLiteral("tone"), raw.tone);
    if (!raw.tint.isEmpty())
        map.insert(QStringLiteral("tint"), raw.tint);
    return map;
}

// Defined further down, where the unnamed namespace is opened again; the public methods in between
// call them.
RawItem decorateRaw(RawItem item);
RawItem parseLogLineRaw(const QString &rawLine, const QDateTime &now);
RawItem parseStructuredRaw(const QJsonObject &activity, const QDateTime &now);

} // namespace

// Tries the cheapest readings first: plain digits as an epoch value, then the fixed local format,
// then general ISO text. Results may differ in time zone, so callers compare them through
// toMSecsSinceEpoch().
std::optional<QDateTime> ActivityFeedItems::parseTimestamp(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(text).hasMatch()) {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        // Digits too many for 64 bits fail here and give no time at all.
        if (!ok)
            return std::nullopt;
        // Tells seconds from milliseconds by size. 1,700,000,000 is below ten billion and is
        // multiplied by 1000; 1,700,000,000,000 is taken as milliseconds already.
        const qint64 ms = number < 10'000'000'000LL ? number * 1000 : number;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    if (auto quick = parsePlainLocal(text))
        return quick;
    const QDateTime parsed = QDateTime::fromString(withT(text), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Empty text stays empty, and text that cannot be read as a time is shown as it came.
QString ActivityFeedItems::formatSessionTime(const QString &text, const QDateTime &now)
{
    if (text.isEmpty())
        return {};
    const auto moment = parseTimestamp(text);
    if (!moment)
        return text;
    const qint64 diff = now.toMSecsSinceEpoch() - moment->toMSecsSinceEpoch();
    // A time in the future gives a negative difference and also ends here, as "Just now".
    if (diff < minuteMs)
        return QStringLiteral("Just now");
    if (diff < hourMs)
        return QString::number(diff / minuteMs) + QStringLiteral("m ago");
    // Whole units are cut, not rounded: 90 minutes reads "1h ago", and 13 days and 23 hours still
    // reads "13d ago". From 14 days on the text no longer changes.
    if (diff >= dayMs) {
        const qint64 days = diff / dayMs;
        return days <= 13 ? QString::number(days) + QStringLiteral("d ago") : QStringLiteral("14d+ ago");
    }
    return QString::number(diff / hourMs) + QStringLiteral("h ago");
}

bool ActivityFeedItems::withinWindow(const QString &timestamp, const QDateTime &now)
{
    const auto moment = parseTimestamp(timestamp);
    if (!moment)
        return false;
    const qint64 diff = now.toMSecsSinceEpoch() - moment->toMSecsSinceEpoch();
    // A time later than now is outside the window, as is one that is 14 days old or more.
    return diff >= 0 && diff < windowMs;
}

bool ActivityFeedItems::historyWithinWindow(const QJsonObject &entry, const QDateTime &now)
{
    // A timestamp decides alone when present; if it cannot be read, the entry is rejected without
    // a look at "last".
    const QString timestamp = text(entry, QLatin1String("timestamp"));
    if (!timestamp.isEmpty())
        return withinWindow(timestamp, now);
    const QJsonValue last = entry.value(QLatin1String("last"));
    if (!last.isDouble() || !std::isfinite(last.toDouble()))
        return false;
    // "last" counts seconds since the epoch, hence the factor of 1000. The sum is done in doubles,
    // so a huge value cannot overflow an integer.
    const double days = (static_cast<double>(now.toMSecsSinceEpoch()) - last.toDouble() * 1000.0) / dayMs;
    // Cuts to whole days before comparing, so 14.9 days counts as 14 and passes, while 15.0 does
    // not.
    return std::trunc(days) < 15;
}

bool ActivityFeedItems::logLineWithinWindow(const QString &line, const QDateTime &now)
{
    const QString time = bracketTime(line);
    return !time.isEmpty() && withinWindow(time, now);
}

// Unlisted names, and empty text, become "local". The three results map to themselves, so
// decorateRaw can normalise a source that the log parser has already handled.
QString ActivityFeedItems::normalizeSource(const QString &source)
{
    const QString s = source.trimmed().toLower();
    if (s == QLatin1String("mobile") || s == QLatin1String("phone") || s == QLatin1String("android")
        || s == QLatin1String("ios") || s == QLatin1String("pwa"))
        return QStringLiteral("mobile");
    if (s == QLatin1String("pc") || s == QLatin1String("desktop") || s == QLatin1String("windows"))
        return QStringLiteral("pc");
    return QStringLiteral("local");
}

// Guesses the tone from wording. Signs of being away are tested first, so they win over a device
// named in the same text.
QString ActivityFeedItems::inferTone(const QString &text)
{
    const QString lower = text.toLower();
    if (containsAny(lower, {QLatin1String("||away=1"), QLatin1String("while away")}))
        return QStringLiteral("away");
    // Within this group the word "remote" turns the result into "away": "Remote restart from PC"
    // is away and never gets to the test for "from pc", while "Sent from phone" is mobile.
    if (containsAny(lower,
            {QLatin1String("from phone"), QLatin1String("mobile"), QLatin1String("remote shutdown"),
                QLatin1String("remote restart"), QLatin1String("remote view")}))
        return lower.contains(QLatin1String("remote")) ? QStringLiteral("away") : QStringLiteral("mobile");
    if (containsAny(lower, {QLatin1String("from pc"), QLatin1String("desktop")}))
        return QStringLiteral("pc");
    return QStringLiteral("local");
}

QString ActivityFeedItems::toneTint(const QString &tone)
{
    if (tone == QLatin1String("away"))
        return awayTint;
    if (tone == QLatin1String("mobile"))
        return mobileTint;
    if (tone == QLatin1String("pc"))
        return pcTint;
    // A tone that is not known gets the local colour.
    return localTint;
}

// Text decides before the icon does: a notification has its own colour, and other text is coloured
// by its inferred tone.
QString ActivityFeedItems::tintFor(const QString &icon, const QString &text)
{
    if (text.toLower().contains(QLatin1String("notification")))
        return QStringLiteral("#E0A030");
    if (!text.isEmpty())
        return toneTint(inferTone(text));
    using namespace FeedIcons;
    // The icon matters from here on, which happens only when the text is empty.
    if (icon == paste || icon == chat)
        return QStringLiteral("#4A9EFF");
    if (icon == game)
        return QStringLiteral("#D4A94D");
    if (icon == apps)
        return QStringLiteral("#3DBA8C");
    if (icon == folder)
        return QStringLiteral("#3DBA6E");
    if (icon == warning || icon == phoneLock)
        return QStringLiteral("#E8A020");
    return QStringLiteral("#D4A94D");
}

// The most specific value wins: a stored tint, then the colour of a stored tone, then one worked
// out from icon and text.
QString ActivityFeedItems::itemTint(const QVariantMap &item)
{
    const QString tint = item.value(QStringLiteral("tint")).toString();
    if (!tint.isEmpty())
        return tint;
    const QString tone = item.value(QStringLiteral("tone")).toString();
    if (!tone.isEmpty())
        return toneTint(tone);
    return tintFor(item.value(QStringLiteral("icon")).toString(), item.value(QStringLiteral("text")).toString());
}

// Works on a copy of the map and overwrites five keys, so text, time and keys unknown to RawItem
// pass through untouched.
QVariantMap ActivityFeedItems::decorate(QVariantMap map)
{
    const QVariant awayValue = map.value(QStringLiteral("away"));
    // Only a real boolean counts for "away"; the number 1 or the text "true" reads as false.
    RawItem raw {map.value(QStringLiteral("icon")).toString(), map.value(QStringLiteral("text")).toString(),
        map.value(QStringLiteral("time")).toString(), map.value(QStringLiteral("source")).toString(),
        awayValue.typeId() == QMetaType::Bool && awayValue.toBool(), {}, {}};
    const RawItem decorated = decorateRaw(std::move(raw));
    map.insert(QStringLiteral("source"), decorated.source);
    map.insert(QStringLiteral("away"), decorated.away);
    map.insert(QStringLiteral("tone"), decorated.tone);
    map.insert(QStringLiteral("icon"), decorated.icon);
    map.insert(QStringLiteral("tint"), decorated.tint);
    return map;
}

namespace {

// Sets source, tone, icon and tint together, so that they agree with each other; text and time
// stay as they are. For example, "PC shutdown" from "desktop" with away set gets source "pc", tone
// "away" and first the power icon, which the away rule below changes to the warning icon.
RawItem decorateRaw(RawItem item)
{
    const QString source = ActivityFeedItems::normalizeSource(item.source);
    const bool away = item.away;
    QString tone = QStringLiteral("local");
    // Being away outranks the source, so an away item from a phone has tone "away" while its
    // source still says "mobile".
    if (away)
        tone = QStringLiteral("away");
    else if (source == QLatin1String("mobile") || source == QLatin1String("pc"))
        tone = source;
    const QString lower = item.text.toLower();
    // The icon chosen by the parser is only a fallback here: a known word in the text, or a mobile
    // or pc source, replaces it.
    const QString fallback = item.icon.isEmpty() ? FeedIcons::history : item.icon;
    QString icon = iconForText(lower, source, fallback);
    // Must run after the icon is chosen, because it overrides it. A mobile source gets the phone
    // lock whatever the text says; other sources get the warning only for power and lock words,
    // and keep their icon otherwise.
    if (away) {
        if (source == QLatin1String("mobile"))
            icon = FeedIcons::phoneLock;
        else if (containsAny(lower,
                     {QLatin1String("lock"), QLatin1String("shutdown"), QLatin1String("restart"),
                         QLatin1String("sleep")}))
            icon = FeedIcons::warning;
    }
    item.source = source;
    item.tone = tone;
    item.icon = icon;
    item.tint = ActivityFeedItems::toneTint(tone);
    return item;
}

} // namespace

QVariantMap ActivityFeedItems::parseActivityLogLine(const QString &line, const QDateTime &now)
{
    return toMap(parseLogLineRaw(line, now.toUTC()));
}

QVariantMap ActivityFeedItems::parseStructuredActivity(const QJsonObject &activity, const QDateTime &now)
{
    return toMap(parseStructuredRaw(activity, now.toUTC()));
}

namespace {

// Takes a line apart from the end to the front. "[time] PC locked | From phone||src=phone||away=0"
// gives source "mobile", away false, the lock icon and the text "PC locked — From phone".
RawItem parseLogLineRaw(const QString &rawLine, const QDateTime &now)
{
    // Tied to the end of the line, so the same characters earlier in the text are left alone.
    static const QRegularExpression marker(QStringLiteral("\\|\\|src=(\\w+)\\|\\|away=([01])\\s*$"));
    // The title is matched lazily and ends at the first " | "; further bars belong to the detail,
    // so "] A | B | C" gives "A" and "B | C".
    static const QRegularExpression titleDetail(QStringLiteral("\\] (.+?) \\| (.*)"));
    QString line = rawLine;
    QString source;
    bool away = false;
    const auto markerMatch = marker.match(line);
    if (markerMatch.hasMatch()) {
        source = ActivityFeedItems::normalizeSource(markerMatch.captured(1));
        away = markerMatch.captured(2) == QLatin1String("1");
        // The marker has to go before the title is split off, or it would show up in the detail.
        line = line.left(markerMatch.capturedStart()).trimmed();
    } else {
        // Without a marker the wording decides. An "away" tone sets the flag but says nothing
        // about the device, so the source is then "local".
        const QString tone = ActivityFeedItems::inferTone(line);
        source = tone == QLatin1String("pc") || tone == QLatin1String("mobile") ? tone : QStringLiteral("local");
        away = tone == QLatin1String("away");
    }
    QString title = QStringLiteral("Activity");
    // Stays in use when the line has no title and detail: the whole line then becomes the detail
    // under "Activity".
    QString detail = line;
    const auto match = titleDetail.match(line);
    if (match.hasMatch()) {
        title = match.captured(1).trimmed();
        detail = match.captured(2).trimmed();
    }
    if (detail == QLatin1String("|"))
        detail.clear();
    const QString lower = (title + u' ' + detail).toLower();
    QString icon = FeedIcons::history;
    // The order differs from iconForText, with launch and game words first. This icon is final for
    // parseActivityLogLine, while build() passes it on to decorateRaw as a fallback.
    if (containsAny(lower, {QLatin1String("launch"), QLatin1String("game")}))
        icon = FeedIcons::game;
    else if (containsAny(lower, {QLatin1String("screenshot"), QLatin1String("file")}))
        icon = FeedIcons::folder;
    else if (lower.contains(QLatin1String("clipboard")))
        icon = FeedIcons::paste;
    else if (containsAny(lower, {QLatin1String("chat"), QLatin1String("orvo")}))
        icon = FeedIcons::chat;
    else if (lower.contains(QLatin1String("lock")))
        icon = FeedIcons::lock;
    else if (lower.contains(QLatin1String("sleep")))
        icon = FeedIcons::bedtime;
    const QString time = ActivityFeedItems::formatSessionTime(bracketTime(line), now);
    const QString text = detail.isEmpty() ? title : title + QStringLiteral(" — ") + detail;
    return item(icon, text, time, source, away);
}

// An entry without an action reads "Activity", and "launch" becomes "Launched", so a launch named
// Portal reads "Launched Portal". The source is kept as written; normalising it is left to
// decorateRaw.
RawItem parseStructuredRaw(const QJsonObject &activity, const QDateTime &now)
{
    QString action = text(activity, QLatin1String("action"));
    if (action.isEmpty())
        action = QStringLiteral("Activity");
    if (action == QLatin1String("launch"))
        action = QStringLiteral("Launched");
    const QString name = CatalogText::firstOf(activity, {QLatin1String("game"), QLatin1String("id")});
    QString source = text(activity, QLatin1String("source"));
    if (source.isEmpty())
        source = QStringLiteral("local");
    // Every type other than "app", a missing one included, gets the game icon. Away needs the JSON
    // value true; a text or number does not count.
    return item(text(activity, QLatin1String("type")) == QLatin1String("app") ? FeedIcons::apps : FeedIcons::game,
        name.isEmpty() ? action : action + u' ' + name,
        ActivityFeedItems::formatSessionTime(text(activity, QLatin1String("timestamp")), now), source,
        activity.value(QLatin1String("away")) == QJsonValue(true));
}

} // namespace

// Leaves the time out, so an item keeps its key while its label moves from "5m ago" to "6m ago".
// The line breaks keep the three parts apart.
QString ActivityFeedItems::keyOf(const QVariantMap &item)
{
    return item.value(QStringLiteral("icon")).toString() + u'\n' + item.value(QStringLiteral("source")).toString()
        + u'\n' + item.value(QStringLiteral("text")).toString();
}

// Items stay in the order of their sources and are not sorted by time, so with a small limit the
// log lines can use up the places before history is looked at.
QVariantList ActivityFeedItems::build(const ActivitySnapshot &snapshot, int limit, const QDateTime &localNow)
{
    const QDateTime now = localNow.toUTC();
    QVariantList items;
    QSet<QString> seen;
    // Repeats are found by text and shown time before decoration, and the first one wins:
    // "Launched Portal" at "5m ago" in both structured activity and history appears once. The key
    // has to be built before raw is moved from.
    const auto add = [&](RawItem raw) {
        if (items.size() >= limit)
            return;
        QString key = raw.text + u'|' + raw.time;
        if (seen.contains(key))
            return;
        seen.insert(std::move(key));
        items.append(toMap(decorateRaw(std::move(raw))));
    };
    const QString nowText = QStringLiteral("Now");
    const QString local = QStringLiteral("local");
    // At most one live item is added. The running game is preferred, and the active session is
    // looked at only when no game is running and is used only if it has a name.
    if (ActiveSession::isRunning(snapshot.runningGame)) {
        add(item(ActiveSession::isGame(snapshot.runningGame) ? FeedIcons::game : FeedIcons::apps,
            QStringLiteral("Running ") + ActiveSession::name(snapshot.runningGame), nowText, local, false));
    } else if (ActiveSession::isRunning(snapshot.active) && !ActiveSession::name(snapshot.active).isEmpty()) {
        add(item(
            FeedIcons::game, QStringLiteral("Playing ") + ActiveSession::name(snapshot.active), nowText, local, false));
    }
    for (const QString &line : snapshot.activityLogs) {
        // Ends the walk early, so the rest of a long log is not parsed for items that add() would
        // refuse.
        if (items.size() >= limit)
            return items;
        // The window is checked on the raw line first, which spares old lines the full parse.
        if (logLineWithinWindow(line, now))
            add(parseLogLineRaw(line, now));
    }
    for (const QJsonValue &value : snapshot.structuredActivity) {
        if (items.size() >= limit)
            return items;
        const QJsonObject activity = value.toObject();
        // A structured entry needs a readable timestamp; unlike history, it has no "last" to fall
        // back on.
        if (value.isObject() && withinWindow(text(activity, QLatin1String("timestamp")), now))
            add(parseStructuredRaw(activity, now));
    }
    for (const QJsonValue &value : snapshot.sessionHistory) {
        if (items.size() >= limit)
            break;
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        if (!historyWithinWindow(entry, now))
            continue;
        const QString name
            = CatalogText::firstOf(entry, {QLatin1String("game"), QLatin1String("name"), QLatin1String("id")});
        // A history entry is of no use without a name, so it is skipped, whereas a structured
        // entry without one still shows its action.
        if (name.isEmpty())
            continue;
        QString action = text(entry, QLatin1String("action"));
        // A history entry without an action counts as a launch.
        if (action.isEmpty())
            action = QStringLiteral("launch");
        QString source = text(entry, QLatin1String("source"));
        if (source.isEmpty())
            source = local;
        // The time comes from "timestamp" alone. Entries dated only by "last" have an empty time,
        // so repeats with the same text share one key and show once.
        add(item(text(entry, QLatin1String("type")) == QLatin1String("app") ? FeedIcons::apps : FeedIcons::game,
            action == QLatin1String("launch") ? QStringLiteral("Launched ") + name : action + u' ' + name,
            formatSessionTime(text(entry, QLatin1String("timestamp")), now), source,
            entry.value(QLatin1String("away")) == QJsonValue(true)));
    }
    return items;
}

} // namespace velstrom
