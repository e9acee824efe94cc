#pragma once

#include "core/l10n/velstrom_string_tables.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <utility>

namespace velstrom {

// Placeholder values in the order they are applied.
using StringParams = QList<std::pair<QString, QString>>;

// One language's view of the string tables. Cheap to make and copy: it only
// points at the shared table.
class VelstromStrings {
public:
    // The Arabic table for "ar", the English one for anything else.
    static VelstromStrings forLanguage(const QString &code);

    // The language the user interface currently shows; "en" until the locale
    // service has loaded. Only VelstromLocale changes it.
    static VelstromStrings current();
    static QString currentLanguage();
    static void setCurrentLanguage(const QString &code);

    QString languageCode() const { return m_code; }

    // The text for key, falling back to English and then to the key itself.
    // Each "{name}" is replaced by its value, one parameter after the other;
    // a placeholder without a value stays as written.
    QString tr(const QString &key, const StringParams &params = {}) const;
    QString tr(const QString &key, const QVariantMap &params) const;

    // "You're all set, {name}." with the given parameters.
    QString format(const StringParams &params) const;

    QString agentRestarted() const;
    QString dhActivityFeed() const;
    QString dhNoRecent() const;
    QString dhRecentGamesApps() const;
    QString navSendFiles() const;
    QString navClipboard() const;
    QString offline() const;
    QString online() const;
    QString dhConnectedDevices() const;
    QString dhNoActivity2Weeks() const;
    QString dhStartAgentForActivity() const;
    QString obAppsGamesSub() const;
    QString obAppsGamesTitle() const;
    QString obAppsLibrarySub() const;
    QString obAppsLibraryTitle() const;
    QString obAppsLaunchSub() const;
    QString obAppsLaunchTitle() const;
    QString obAppsBody() const;
    QString obAppsTitle() const;
    QString obAppsBadge() const;
    QString obLangTitle() const;
    QString obFeatureFilesSub() const;
    QString obFeatureFilesTitle() const;
    QString obFeatureAiSub() const;
    QString obFeatureAiTitle() const;
    QString obFeatureRemoteSub() const;
    QString obFeatureRemoteTitle() const;
    QString obWelcomeBody() const;
    QString obWelcomeTitle() const;
    QString obWelcomeBadge() const;
    QString notifications() const;
    QString statsOverlay() const;
    QString checkUpdatesSub(const QString &appHost) const;
    QString checkUpdates() const;
    QString appSection() const;
    QString windows() const;
    QString restartAgentSub() const;
    QString restartAgent() const;
    QString pcAgent() const;
    QString appearance() const;
    QString languageBody() const;
    QString languageTitle() const;
    QString language() const;
    QString settingsSubtitle() const;
    QString settings() const;
    QString agentOfflineSub() const;
    QString agentRunningSub() const;
    QString agentOffline() const;
    QString agentRunning() const;
    QString navHelpCenter() const;
    QString navSettings() const;
    QString navStatsOverlay() const;
    QString navAutomation() const;
    QString navNotebook() const;
    QString navPhone() const;
    QString navFriends() const;
    QString navDevices() const;
    QString navApps() const;
    QString navLibrary() const;
    QString navSessions() const;
    QString navHome() const;
    QString navAiChat() const;
    QString memory() const;
    QString dhLive() const;
    QString dhSystemStats() const;

private:
    VelstromStrings(QString code, const VelstromStringTables::Table *table);

    QString m_code;
    const VelstromStringTables::Table *m_table;
};

} // namespace velstrom
