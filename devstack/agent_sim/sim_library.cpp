/*
 * Keeps a made-up catalog of games and apps in memory and plays out launches and closes on it
 * without starting a process. The launch methods look an entry up and pass it to start(), which
 * ends a running session, fills m_running and notes the launch in the session history, the
 * structured activity and the text log. close() notes the end and empties m_running. Those three
 * lists run newest first and are cut to keptEntries, while the catalog has no limit.
 */
#include "sim_library.h"

namespace velstrom::sim {

namespace {

// Applies to each list on its own, not to their sum.
constexpr int keptEntries = 200;

// `lastPlayed` is in seconds since the epoch, with 0 for a game that was not played yet.
QJsonObject game(const QString &id, const QString &name, const QString &launcher, const QString &exe, qint64 lastPlayed)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("launcher"), launcher},
        {QStringLiteral("exe"), exe}, {QStringLiteral("cover_url"), QString()},
        {QStringLiteral("last_played"), lastPlayed}};
}

// The exe path doubles as the id, so it has to be unique among the apps. Unlike a game's number,
// `lastUsed` is an ISO text, empty for an unused app.
QJsonObject app(const QString &name, const QString &exe, bool used, const QString &lastUsed)
{
    return {{QStringLiteral("id"), exe}, {QStringLiteral("name"), name}, {QStringLiteral("exe"), exe},
        {QStringLiteral("used"), used}, {QStringLiteral("last_used"), lastUsed}};
}

// The newest entry goes first, so trimming at the end drops the oldest: adding to a list of 200
// removes its last one.
void prepend(QJsonArray &list, const QJsonValue &value)
{
    list.prepend(value);
    while (list.size() > keptEntries)
        list.removeLast();
}

} // namespace

SimLibrary::SimLibrary()
{
    // One reading of the clock serves all games, which keeps their distances exact: 3 * 86400
    // seconds puts Stardew Valley three days back.
    const qint64 base = QDateTime::currentSecsSinceEpoch();
    m_games = {
        game(QStringLiteral("620"), QStringLiteral("Portal 2"), QStringLiteral("steam"),
            QStringLiteral("C:/Games/Portal 2/portal2.exe"), base - 3600),
        game(QStringLiteral("1145360"), QStringLiteral("Hades"), QStringLiteral("steam"),
            QStringLiteral("C:/Games/Hades/Hades.exe"), base - 86400),
        game(QStringLiteral("413150"), QStringLiteral("Stardew Valley"), QStringLiteral("steam"),
            QStringLiteral("C:/Games/Stardew Valley/Stardew Valley.exe"), base - 3 * 86400),
        game(QStringLiteral("Fortnite"), QStringLiteral("Fortnite"), QStringLiteral("epic"),
            QStringLiteral("C:/Epic/Fortnite/FortniteLauncher.exe"), base - 7 * 86400),
        game(QStringLiteral("1086940"), QStringLiteral("Baldur's Gate 3"), QStringLiteral("steam"),
            QStringLiteral("C:/Games/BG3/bg3.exe"), 0),
    };
    const QString today = QDateTime::currentDateTime().toString(Qt::ISODate);
    m_apps = {
        app(QStringLiteral("Discord"), QStringLiteral("C:/Apps/Discord/Discord.exe"), true, today),
        app(QStringLiteral("Spotify"), QStringLiteral("C:/Apps/Spotify/Spotify.exe"), true,
            QDateTime::currentDateTime().addDays(-1).toString(Qt::ISODate)),
        app(QStringLiteral("OBS Studio"), QStringLiteral("C:/Apps/obs/obs64.exe"), false, QString()),
        app(QStringLiteral("Visual Studio Code"), QStringLiteral("C:/Apps/VSCode/Code.exe"), false, QString()),
        app(QStringLiteral("Firefox"), QStringLiteral("C:/Apps/Firefox/firefox.exe"), true,
            QDateTime::currentDateTime().addDays(-3).toString(Qt::ISODate)),
    };
    m_archived = {app(QStringLiteral("Old Launcher"), QStringLiteral("C:/Apps/Old/launcher.exe"), false, QString())};
    // Gives the log its first line, so it is not empty before the first launch.
    record(QStringLiteral("Agent started"), QStringLiteral("Velstrom agent simulator"));
}

// Local time for the log lines; the JSON entries carry ISO stamps instead.
QString SimLibrary::now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The numbering starts at gen-1 in each call, so the ids are unique within one call. A count of
// zero or less adds nothing.
void SimLibrary::addGeneratedGames(int count)
{
    static const QStringList adjectives {QStringLiteral("Crimson"), QStringLiteral("Silent"), QStringLiteral("Iron"),
        QStringLiteral("Hidden"), QStringLiteral("Golden"), QStringLiteral("Broken"), QStringLiteral("Frozen"),
        QStringLiteral("Electric"), QStringLiteral("Lost"), QStringLiteral("Wild")};
    static const QStringList nouns {QStringLiteral("Valley"), QStringLiteral("Empire"), QStringLiteral("Harbor"),
        QStringLiteral("Circuit"), QStringLiteral("Legacy"), QStringLiteral("Frontier"), QStringLiteral("Garden"),
        QStringLiteral("Signal"), QStringLiteral("Orbit"), QStringLiteral("Tide")};
    static const QStringList launchers {QStringLiteral("steam"), QStringLiteral("epic"), QStringLiteral("gog")};
    const qint64 base = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        // The adjective changes with each game and the noun after ten: i = 23 gives "Hidden Harbor
        // 24". The pairs repeat after 100 games, and the number keeps the names apart.
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(adjectives.at(i % adjectives.size()), nouns.at((i / 10) % nouns.size()))
                                 .arg(i + 1);
        // Every third one was never played; the rest an hour apart.
        const qint64 lastPlayed = i % 3 == 0 ? 0 : base - qint64(i) * 3600;
        // The launcher follows the same i % 3 as the play time, so the generated steam games are
        // the unplayed ones. i = 4 gives gen-5 on epic, played four hours ago.
        m_games.append(game(QStringLiteral("gen-%1").arg(i + 1), name, launchers.at(i % launchers.size()),
            QStringLiteral("C:/Games/Generated/%1/game.exe").arg(i + 1), lastPlayed));
    }
}

// Leaves the catalog untouched and only logs its size; archived apps are not counted.
void SimLibrary::rescan()
{
    record(
        QStringLiteral("Library scanned"), QStringLiteral("%1 games, %2 apps").arg(m_games.size()).arg(m_apps.size()));
}

void SimLibrary::record(const QString &title, const QString &detail, const QString &source)
{
    // All four texts go in with one arg() call, so a "%1" inside a title or detail is kept as text
    // and not filled in.
    m_log.prepend(QStringLiteral("[%1] %2 | %3 ||src=%4||away=0").arg(now(), title, detail, source));
    while (m_log.size() > keptEntries)
        m_log.removeLast();
}

// Callers must test "running" first: when nothing runs it is the only key.
QJsonObject SimLibrary::runningGame() const
{
    if (m_running.isEmpty())
        return {{QStringLiteral("running"), false}};
    return m_running;
}

// When nothing runs, "active" is an empty object, without the "running": false that runningGame()
// gives.
QJsonObject SimLibrary::sessions() const
{
    return {{QStringLiteral("active"), m_running}, {QStringLiteral("history"), m_history}};
}

// `entry` is a row of the catalog and `type` is "game" or "app". The catalog row itself is not
// changed, so its last played time stays as it was.
QJsonObject SimLibrary::start(QJsonObject entry, const QString &type)
{
    // One session at a time: a new launch ends the previous one.
    if (!m_running.isEmpty())
        close(m_running.value(QLatin1String("pid")).toInteger());
    const QString name = entry.value(QLatin1String("name")).toString();
    // One stamp goes into the session, the history and the structured activity, so the three can
    // be matched. It is taken after the previous session was closed.
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate);
    // The name is stored under both "name" and "game". Apps have no launcher key and get "exe".
    m_running = {{QStringLiteral("running"), true}, {QStringLiteral("name"), name}, {QStringLiteral("game"), name},
        {QStringLiteral("id"), entry.value(QLatin1String("id"))},
        {QStringLiteral("launcher"), entry.value(QLatin1String("launcher")).toString(QStringLiteral("exe"))},
        {QStringLiteral("exe"), entry.value(QLatin1String("exe"))}, {QStringLiteral("type"), type},
        {QStringLiteral("pid"), m_nextPid++}, {QStringLiteral("started_at"), stamp}};
    // Reads the launcher from m_running to get the same fallback, so m_running must be filled
    // before this.
    prepend(m_history,
        QJsonObject {{QStringLiteral("game"), name}, {QStringLiteral("id"), entry.value(QLatin1String("id"))},
            {QStringLiteral("launcher"), m_running.value(QLatin1String("launcher"))},
            {QStringLiteral("exe"), entry.value(QLatin1String("exe"))}, {QStringLiteral("type"), type},
            {QStringLiteral("action"), QStringLiteral("launch")}, {QStringLiteral("timestamp"), stamp},
            {QStringLiteral("source"), QStringLiteral("local")}});
    prepend(m_structured,
        QJsonObject {{QStringLiteral("action"), QStringLiteral("launch")}, {QStringLiteral("game"), name},
            {QStringLiteral("id"), entry.value(QLatin1String("id"))}, {QStringLiteral("type"), type},
            {QStringLiteral("timestamp"), stamp}, {QStringLiteral("source"), QStringLiteral("local")}});
    record(QStringLiteral("Launched"), name);
    return m_running;
}

// Launcher and id must both match exactly, including case; the first match wins. start() does not
// touch m_games, so calling it from inside the loop is fine.
std::optional<QJsonObject> SimLibrary::launch(const QString &launcher, const QString &id)
{
    for (const QJsonValue &value : m_games) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("launcher")).toString() == launcher
            && entry.value(QLatin1String("id")).toString() == id)
            return start(entry, QStringLiteral("game"));
    }
    return std::nullopt;
}

// Custom entries sit in m_games among the others, told apart by their launcher.
std::optional<QJsonObject> SimLibrary::launchCustom(const QString &id)
{
    return launch(QStringLiteral("custom"), id);
}

// Apps are searched first, so a path found in both lists starts as an app. Case is ignored but
// slashes are not converted: "c:/apps/obs/OBS64.exe" matches, the same path with backslashes does
// not. Archived apps are not searched.
std::optional<QJsonObject> SimLibrary::launchExe(const QString &exe)
{
    for (const QJsonArray *list : {&m_apps, &m_games}) {
        for (const QJsonValue &value : *list) {
            const QJsonObject entry = value.toObject();
            if (entry.value(QLatin1String("exe")).toString().compare(exe, Qt::CaseInsensitive) == 0)
                return start(entry, list == &m_apps ? QStringLiteral("app") : QStringLiteral("game"));
        }
    }
    return std::nullopt;
}

// Once a new launch has replaced a session, the old process id no longer matches and gives false,
// leaving the new session running.
bool SimLibrary::close(qint64 pid)
{
    if (m_running.isEmpty() || m_running.value(QLatin1String("pid")).toInteger() != pid)
        return false;
    const QString name = m_running.value(QLatin1String("name")).toString();
    // A close goes into the structured activity and the log but not into m_history, which holds
    // launches only. The action is spelled "Closed" here and "launch" in start().
    prepend(m_structured,
        QJsonObject {{QStringLiteral("action"), QStringLiteral("Closed")}, {QStringLiteral("game"), name},
            {QStringLiteral("type"), m_running.value(QLatin1String("type"))},
            {QStringLiteral("timestamp"), QDateTime::currentDateTime().toString(Qt::ISODate)},
            {QStringLiteral("source"), QStringLiteral("local")}});
    record(QStringLiteral("Closed"), name);
    // Cleared last, because the entries above still read the session.
    m_running = {};
    return true;
}

QJsonObject SimLibrary::addCustom(const QString &name, const QString &exe)
{
    // The counter only goes up: the first entry is custom_1, the next custom_2, even for the same
    // name and exe.
    QJsonObject entry = game(QStringLiteral("custom_%1").arg(m_nextCustom++), name, QStringLiteral("custom"), exe, 0);
    m_games.append(entry);
    record(QStringLiteral("Custom entry added"), name);
    return entry;
}

} // namespace velstrom::sim
