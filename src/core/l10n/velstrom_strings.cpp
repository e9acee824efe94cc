/*
 * Looks up interface texts by key in one language's table, falls back to English and fills in
 * placeholders. The named accessors each pass a fixed key to tr(), which does the work. An object
 * is bound to its table when it is made, while the current language is a separate process-wide
 * code that current() reads anew on each call. Text fetched earlier therefore does not follow a
 * language change; it has to be asked for again.
 */
#include "core/l10n/velstrom_strings.h"

namespace velstrom {

namespace {

// A local static is built on first use, so the code is ready even for callers that run during
// static initialization. No lock guards it, so reads and changes belong on one thread.
QString &currentLanguageCode()
{
    static QString code = QStringLiteral("en");
    return code;
}

QString fillPlaceholders(QString text, const StringParams &params)
{
    // Replacement runs over the text as changed so far, so a value that itself holds a placeholder
    // is filled by a later parameter. With a = "{b}" and then b = "x", "{a}" becomes "{b}" and
    // then "x"; in the opposite order it stays "{b}".
    for (const auto &[name, value] : params)
        text.replace(u'{' + name + u'}', value);
    return text;
}

} // namespace

// The table is borrowed, not owned. Both tables passed in here are statics, so the pointer
// outlives normal use of the object.
VelstromStrings::VelstromStrings(QString code, const VelstromStringTables::Table *table)
    : m_code(std::move(code))
    , m_table(table)
{
}

// The match is exact: "AR" or "ar_SA" gets English. The object stores the language it really uses,
// so languageCode() answers "en" after a request for "fr".
VelstromStrings VelstromStrings::forLanguage(const QString &code)
{
    if (code == u"ar")
        return VelstromStrings(QStringLiteral("ar"), &VelstromStringTables::arabic());
    return VelstromStrings(QStringLiteral("en"), &VelstromStringTables::english());
}

VelstromStrings VelstromStrings::current()
{
    return forLanguage(currentLanguageCode());
}

QString VelstromStrings::currentLanguage()
{
    return currentLanguageCode();
}

// Stores the code unchecked. With "fr", currentLanguage() returns "fr" while current() hands out
// English texts, so callers should pass a supported code.
void VelstromStrings::setCurrentLanguage(const QString &code)
{
    currentLanguageCode() = code;
}

QString VelstromStrings::tr(const QString &key, const StringParams &params) const
{
    auto found = m_table->constFind(key);
    // Each iterator is compared with the end of the table it came from. On a miss it is replaced
    // by one into the English table, which is loaded here if nothing has needed it before.
    if (found == m_table->constEnd()) {
        const auto &english = VelstromStringTables::english();
        found = english.constFind(key);
        // The key stands in for the text and still has its placeholders filled, so a missing entry
        // shows on screen instead of leaving a gap.
        if (found == english.constEnd())
            return fillPlaceholders(key, params);
    }
    return fillPlaceholders(*found, params);
}

QString VelstromStrings::tr(const QString &key, const QVariantMap &params) const
{
    // QVariantMap iterates in key order, so "count" is applied before "name" whatever order the
    // caller inserted them in. A value that has no string form becomes empty text.
    StringParams ordered;
    ordered.reserve(params.size());
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        ordered.append({it.key(), it.value().toString()});
    return tr(key, ordered);
}

// Works on one fixed key despite its general name; the caller varies only the parameters.
QString VelstromStrings::format(const StringParams &params) const
{
    return tr(QStringLiteral("ob_ready_title_named"), params);
}

QString VelstromStrings::agentRestarted() const
{
    // With a single argument only the StringParams overload fits, since the QVariantMap one has no
    // default.
    return tr(QStringLiteral("agent_restarted"));
}
QString VelstromStrings::dhActivityFeed() const
{
    return tr(QStringLiteral("dh_activity_feed"));
}
QString VelstromStrings::dhNoRecent() const
{
    return tr(QStringLiteral("dh_no_recent"));
}
QString VelstromStrings::dhRecentGamesApps() const
{
    return tr(QStringLiteral("dh_recent_games_apps"));
}
QString VelstromStrings::navSendFiles() const
{
    return tr(QStringLiteral("nav_send_files"));
}
QString VelstromStrings::navClipboard() const
{
    return tr(QStringLiteral("nav_clipboard"));
}
// Uses its own key, apart from agent_offline, so the two texts can be worded differently.
QString VelstromStrings::offline() const
{
    return tr(QStringLiteral("offline"));
}
QString VelstromStrings::online() const
{
    return tr(QStringLiteral("online"));
}
QString VelstromStrings::dhConnectedDevices() const
{
    return tr(QStringLiteral("dh_connected_devices"));
}
// The key joins "2weeks" without an underscore. Keys must match the tables to the letter, or the
// user sees the key itself.
QString VelstromStrings::dhNoActivity2Weeks() const
{
    return tr(QStringLiteral("dh_no_activity_2weeks"));
}
QString VelstromStrings::dhStartAgentForActivity() const
{
    return tr(QStringLiteral("dh_start_agent_for_activity"));
}
// Sub and title texts are looked up separately. If the Arabic table lacks one of them, that one
// appears in English beside its Arabic partner.
QString VelstromStrings::obAppsGamesSub() const
{
    return tr(QStringLiteral("ob_apps_games_sub"));
}
QString VelstromStrings::obAppsGamesTitle() const
{
    return tr(QStringLiteral("ob_apps_games_title"));
}
QString VelstromStrings::obAppsLibrarySub() const
{
    return tr(QStringLiteral("ob_apps_library_sub"));
}
QString VelstromStrings::obAppsLibraryTitle() const
{
    return tr(QStringLiteral("ob_apps_library_title"));
}
QString VelstromStrings::obAppsLaunchSub() const
{
    return tr(QStringLiteral("ob_apps_launch_sub"));
}
QString VelstromStrings::obAppsLaunchTitle() const
{
    return tr(QStringLiteral("ob_apps_launch_title"));
}
QString VelstromStrings::obAppsBody() const
{
    return tr(QStringLiteral("ob_apps_body"));
}
QString VelstromStrings::obAppsTitle() const
{
    return tr(QStringLiteral("ob_apps_title"));
}
QString VelstromStrings::obAppsBadge() const
{
    return tr(QStringLiteral("ob_apps_badge"));
}
QString VelstromStrings::obLangTitle() const
{
    return tr(QStringLiteral("ob_lang_title"));
}
QString VelstromStrings::obFeatureFilesSub() const
{
    return tr(QStringLiteral("ob_feature_files_sub"));
}
QString VelstromStrings::obFeatureFilesTitle() const
{
    return tr(QStringLiteral("ob_feature_files_title"));
}
QString VelstromStrings::obFeatureAiSub() const
{
    return tr(QStringLiteral("ob_feature_ai_sub"));
}
QString VelstromStrings::obFeatureAiTitle() const
{
    return tr(QStringLiteral("ob_feature_ai_title"));
}
QString VelstromStrings::obFeatureRemoteSub() const
{
    return tr(QStringLiteral("ob_feature_remote_sub"));
}
QString VelstromStrings::obFeatureRemoteTitle() const
{
    return tr(QStringLiteral("ob_feature_remote_title"));
}
QString VelstromStrings::obWelcomeBody() const
{
    return tr(QStringLiteral("ob_welcome_body"));
}
QString VelstromStrings::obWelcomeTitle() const
{
    return tr(QStringLiteral("ob_welcome_title"));
}
QString VelstromStrings::obWelcomeBadge() const
{
    return tr(QStringLiteral("ob_welcome_badge"));
}
QString VelstromStrings::notifications() const
{
    return tr(QStringLiteral("notifications"));
}
QString VelstromStrings::statsOverlay() const
{
    return tr(QStringLiteral("stats_overlay"));
}
QString VelstromStrings::checkUpdatesSub(const QString &appHost) const
{
    // The host fills the placeholder "{name}", so the table text must use that word and not
    // "appHost". Naming StringParams picks the overload, since a bare braced list would fit
    // QVariantMap too.
    return tr(QStringLiteral("check_updates_sub"), StringParams {{QStringLiteral("name"), appHost}});
}

QString VelstromStrings::checkUpdates() const
{
    return tr(QStringLiteral("check_updates"));
}
QString VelstromStrings::appSection() const
{
    return tr(QStringLiteral("app_section"));
}
QString VelstromStrings::windows() const
{
    return tr(QStringLiteral("windows"));
}
QString VelstromStrings::restartAgentSub() const
{
    return tr(QStringLiteral("restart_agent_sub"));
}
QString VelstromStrings::restartAgent() const
{
    return tr(QStringLiteral("restart_agent"));
}
QString VelstromStrings::pcAgent() const
{
    return tr(QStringLiteral("pc_agent"));
}
QString VelstromStrings::appearance() const
{
    return tr(QStringLiteral("appearance"));
}
QString VelstromStrings::languageBody() const
{
    return tr(QStringLiteral("language_body"));
}
QString VelstromStrings::languageTitle() const
{
    return tr(QStringLiteral("language_title"));
}
QString VelstromStrings::language() const
{
    return tr(QStringLiteral("language"));
}
QString VelstromStrings::settingsSubtitle() const
{
    return tr(QStringLiteral("settings_subtitle"));
}
// Separate from nav_settings, so changing one text leaves the other as it is.
QString VelstromStrings::settings() const
{
    return tr(QStringLiteral("settings"));
}
QString VelstromStrings::agentOfflineSub() const
{
    return tr(QStringLiteral("agent_offline_sub"));
}
QString VelstromStrings::agentRunningSub() const
{
    return tr(QStringLiteral("agent_running_sub"));
}
QString VelstromStrings::agentOffline() const
{
    return tr(QStringLiteral("agent_offline"));
}
QString VelstromStrings::agentRunning() const
{
    return tr(QStringLiteral("agent_running"));
}
QString VelstromStrings::navHelpCenter() const
{
    return tr(QStringLiteral("nav_help_center"));
}
QString VelstromStrings::navSettings() const
{
    return tr(QStringLiteral("nav_settings"));
}
// Has its own key beside stats_overlay, which lets the navigation label differ from the other
// text.
QString VelstromStrings::navStatsOverlay() const
{
    return tr(QStringLiteral("nav_stats_overlay"));
}
QString VelstromStrings::navAutomation() const
{
    return tr(QStringLiteral("nav_automation"));
}
QString VelstromStrings::navNotebook() const
{
    return tr(QStringLiteral("nav_notebook"));
}
QString VelstromStrings::navPhone() const
{
    return tr(QStringLiteral("nav_phone"));
}
QString VelstromStrings::navFriends() const
{
    return tr(QStringLiteral("nav_friends"));
}
QString VelstromStrings::navDevices() const
{
    return tr(QStringLiteral("nav_devices"));
}
QString VelstromStrings::navApps() const
{
    return tr(QStringLiteral("nav_apps"));
}
QString VelstromStrings::navLibrary() const
{
    return tr(QStringLiteral("nav_library"));
}
QString VelstromStrings::navSessions() const
{
    return tr(QStringLiteral("nav_sessions"));
}
QString VelstromStrings::navHome() const
{
    return tr(QStringLiteral("nav_home"));
}
QString VelstromStrings::navAiChat() const
{
    return tr(QStringLiteral("nav_ai_chat"));
}
QString VelstromStrings::memory() const
{
    return tr(QStringLiteral("memory"));
}
QString VelstromStrings::dhLive() const
{
    return tr(QStringLiteral("dh_live"));
}
// If both tables lack this entry, the text shown is "dh_system_stats".
QString VelstromStrings::dhSystemStats() const
{
    return tr(QStringLiteral("dh_system_stats"));
}

} // namespace velstrom
