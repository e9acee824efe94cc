// The PC agent's answers as the dashboard, library, overlay and profile read
// them: stats, the game and app catalog, sessions, the activity log and the
// feed built from it, the running game and the system information.
#include "fuzz_input.h"

#include "agent/active_session.h"
#include "agent/activity_snapshot.h"
#include "agent/app_memory.h"
#include "agent/pc_catalog_service.h"
#include "core/l10n/velstrom_strings.h"
#include "desktop/dashboard/activity_feed_items.h"
#include "desktop/dashboard/dashboard_format.h"
#include "desktop/dashboard/dashboard_rules.h"
#include "desktop/dashboard/recent_launch_items.h"
#include "desktop/library/catalog_images.h"
#include "desktop/library/catalog_text.h"
#include "desktop/library/game_time_format.h"
#include "desktop/library/launch_paths.h"
#include "desktop/library/library_filter.h"
#include "desktop/library/session_names.h"
#include "desktop/overlay/overlay_stats_text.h"
#include "social/pc_specs_import.h"

using namespace velstrom;

namespace {

// A fixed instant instead of the wall clock: age and time-window code then takes the same branches
// each time an input is replayed, which keeps a finding reproducible.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1760000000000LL, Qt::UTC);

// The dashboard and overlay helpers get values exactly as the JSON typed them, so a percentage may
// arrive as a string, a list or an invalid QVariant when its key is missing. A body that is not a
// JSON object ends here.
void readStats(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return;
    QVariantMap stats = doc.object().toVariantMap();
    for (const char *key : {"cpu", "gpu_usage", "ram"})
        keep(DashboardRules::percentOf(stats.value(QLatin1String(key))));
    keep(DashboardFormat::cpuTemp(stats));
    keep(DashboardFormat::temp(stats.value(QStringLiteral("gpu_temp"))));
    // The overlay lines are built from a language's strings, so both languages run over the same
    // stats.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        const VelstromStrings strings = VelstromStrings::forLanguage(language);
        keep(OverlayStatsText::cpuLine(stats, strings));
        keep(OverlayStatsText::gpuLine(stats, strings));
    }
    const QJsonArray drives = doc.object().value(QLatin1String("drives")).toArray();
    // At most the first four drives are read: a body with ten uses indexes 0 to 3. An element that
    // is not an object becomes an empty map and still goes through the helpers.
    for (qsizetype i = 0; i < drives.size() && i < 4; ++i) {
        const QVariantMap drive = drives.at(i).toObject().toVariantMap();
        keep(DashboardRules::driveLabel(int(i), drive));
        keep(DashboardRules::driveFraction(drive));
        keep(DashboardRules::driveUsageText(drive));
    }
}

// One parsed list is treated as games and as apps at once, whatever its entries really are, so
// both trimming paths run on each input.
void readCatalog(const QByteArray &body)
{
    const QJsonArray list = PcCatalogService::listFromBody(body);
    const QJsonArray games = AppMemory::trimGames(list);
    const QJsonArray apps = AppMemory::sortAppsByUsage(AppMemory::trimApps(list));
    // An empty query, a Latin letter and the Arabic letter alef, to cover the unfiltered case and
    // two scripts.
    for (const QString &query : {QString(), QStringLiteral("a"), QStringLiteral("\u0627")})
        keep(LibraryFilter::matching(games, query));
    // Walks the untrimmed list, so these helpers also meet entries and fields in the form the body
    // gave them. An element that is not an object becomes an empty one.
    for (const QJsonValue &value : list) {
        const QJsonObject item = value.toObject();
        const QVariantMap map = item.toVariantMap();
        // Each entry goes through all three path lookups without checking its kind first.
        keep(LaunchPaths::forEntry(item));
        keep(LaunchPaths::forGame(item));
        keep(LaunchPaths::forApp(item));
        keep(CatalogText::firstOf(item, {QLatin1String("name"), QLatin1String("title")}));
        keep(formatGameLastPlayed(item.value(QLatin1String("last_played")), now));
        keep(formatGameHours(item.value(QLatin1String("hours"))));
        keep(CatalogImages::coverUrl(map, true));
        keep(CatalogImages::coverFallbackData(map));
        keep(CatalogImages::hasExecutable(map));
        keep(CatalogImages::iconSource(map));
        keep(CatalogImages::lastPlayed(map.value(QStringLiteral("last_played"))));
        keep(CatalogImages::hours(map.value(QStringLiteral("hours"))));
        keep(RecentLaunchItems::catalogScore(item));
    }
    // The raw catalog goes in the fourth argument, where readSessions passes its history, so
    // catalog entries are also read as if they were sessions.
    keep(RecentLaunchItems::list(apps, games, 6, list, now));
}

// A missing or wrongly typed "active" or "history" turns into an empty object or array, and the
// helpers still run on it.
void readSessions(const QByteArray &body)
{
    const QJsonObject doc = fuzz::objectOf(body);
    const QJsonObject active = doc.value(QLatin1String("active")).toObject();
    const QJsonArray history = doc.value(QLatin1String("history")).toArray();
    keep(ActiveSession::type(active));
    keep(ActiveSession::isGame(active));
    keep(ActiveSession::isRunning(active));
    keep(ActiveSession::name(active));
    keep(ActiveSession::pid(active));
    keep(SessionNames::activeName(active));
    // The minutes computed from the session feed straight into the text, so odd start values reach
    // the formatter too.
    keep(DashboardRules::runningText(DashboardRules::sessionMinutes(active, now)));
    // The first argument is the running game, left empty here so that the result rests on the
    // session alone; readRunningGame does the reverse.
    keep(DashboardRules::heroSession(QJsonObject(), active));
    for (const QJsonValue &value : history) {
        const QJsonObject entry = value.toObject();
        keep(SessionNames::historyName(entry));
        keep(SessionNames::historyTime(entry.value(QLatin1String("start")), now));
        keep(ActivityFeedItems::historyWithinWindow(entry, now));
    }
    // Only the session fields are filled, so whatever the feed shows comes from this body.
    ActivitySnapshot snapshot;
    snapshot.active = active;
    snapshot.sessionHistory = history;
    keep(ActivityFeedItems::build(snapshot, 30, now));
    // No apps or games are given, so the history has to do without a catalog.
    keep(RecentLaunchItems::list({}, {}, 6, history, now));
}

// Lines are trimmed before they enter the snapshot. A JSON value that is not a string becomes an
// empty line instead of being skipped.
void readActivityLog(const QByteArray &body)
{
    ActivitySnapshot snapshot;
    for (const QJsonValue &line : AppMemory::trimLines(fuzz::arrayOf(body)))
        snapshot.activityLogs.append(line.toString());
    for (const QString &line : std::as_const(snapshot.activityLogs))
        keep(ActivityFeedItems::logLineWithinWindow(line, now));
    // The tint is taken from finished feed items, so it sees the maps that build() really
    // produces.
    for (const QVariant &item : ActivityFeedItems::build(snapshot, 30, now))
        keep(ActivityFeedItems::itemTint(item.toMap()));
}

// Each entry is parsed and decorated by itself first, then the untouched array goes through
// build(), which covers the single steps and the whole feed.
void readStructuredActivity(const QByteArray &body)
{
    ActivitySnapshot snapshot;
    snapshot.structuredActivity = fuzz::arrayOf(body);
    for (const QJsonValue &value : std::as_const(snapshot.structuredActivity))
        keep(ActivityFeedItems::decorate(ActivityFeedItems::parseStructuredActivity(value.toObject(), now)));
    keep(ActivityFeedItems::build(snapshot, 30, now));
}

// The same object is read as the overlay title, as the dashboard's hero session and as the feed's
// running game.
void readRunningGame(const QByteArray &body)
{
    const QJsonObject running = fuzz::objectOf(body);
    keep(OverlayStatsText::title(running.toVariantMap()));
    keep(DashboardRules::heroSession(running, QJsonObject()));
    ActivitySnapshot snapshot;
    snapshot.runningGame = running;
    keep(ActivityFeedItems::build(snapshot, 30, now));
}

// The uptime and games are passed beside the document that holds them; a value of the wrong type
// arrives as an empty string or array.
void readSystemInfo(const QByteArray &body)
{
    const QJsonObject doc = fuzz::objectOf(body);
    const QString uptime = doc.value(QLatin1String("uptime")).toString();
    keep(PcSpecsImport::read(doc, uptime, doc.value(QLatin1String("games")).toArray()));
}

} // namespace

// libFuzzer calls this once before the first input, so the application exists before any reader
// needs it. The arguments are passed as pointers because start-up may change them.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The position of a name in this list is the number the switch tests: "sessions" is third,
    // hence case 2. Insert or reorder names only together with the cases.
    const fuzz::Input input = fuzz::split(
        data, size, {"stats", "catalog", "sessions", "activity-log", "activity", "running", "system-info"});
    switch (input.kind) {
    case 0:
        readStats(input.payload);
        break;
    case 1:
        readCatalog(input.payload);
        break;
    case 2:
        readSessions(input.payload);
        break;
    case 3:
        readActivityLog(input.payload);
        break;
    case 4:
        readStructuredActivity(input.payload);
        break;
    case 5:
        readRunningGame(input.payload);
        break;
    // Takes "system-info", index 6. A name added after it needs its own case, or its payloads
    // would land here.
    default:
        readSystemInfo(input.payload);
        break;
    }
    // Zero lets libFuzzer keep the input in its corpus when it reaches new code, malformed bodies
    // included.
    return 0;
}
