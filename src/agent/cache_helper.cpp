/*
 * Keeps agent data as compact JSON text in the preferences, under one key for each kind of data.
 * Reads go through document(), which turns missing or unusable text into an empty result; writes
 * go through write(), which either stamps the time or skips unchanged text. Stats take a detour:
 * between timed writes the newest value waits in memory, and getStats() prefers it to the stored
 * one.
 */
#include "agent/cache_helper.h"

#include "agent/agent_console_log.h"
#include "agent/app_memory.h"
#include "core/clock.h"
#include "core/preferences.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCache, "velstrom.agent.cache", QtInfoMsg)

namespace velstrom {

CacheHelper::CacheHelper(Preferences *prefs, const Clock *clock)
    : m_prefs(prefs)
    , m_clock(clock)
{
}

// Valid JSON of the wrong kind, such as an array where an object is wanted, is treated like a
// parse error.
QJsonDocument CacheHelper::document(const QString &key, bool wantObject) const
{
    const std::optional<QString> text = m_prefs->string(key);
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && (wantObject ? doc.isObject() : doc.isArray()))
        return doc;
    if (!m_reportedUnreadable.contains(key)) {
        m_reportedUnreadable.insert(key);
        qCWarning(lcCache).noquote() << "The cache entry" << key
                                     << "cannot be read; it counts as empty until a good copy replaces it";
    }
    return {};
}

QJsonObject CacheHelper::object(const QString &key) const
{
    return document(key, true).object();
}

QJsonArray CacheHelper::array(const QString &key) const
{
    return document(key, false).array();
}

void CacheHelper::write(const QString &key, const QByteArray &json, bool stamped)
{
    // A new save ends the silence for this key, so damage found later is reported again.
    m_reportedUnreadable.remove(key);
    QString text = QString::fromUtf8(json);
    // Storing rewrites the whole settings file; the activity is stored after
    // every load and mostly comes back the same.
    if (!stamped && m_prefs->string(key) == text)
        return;
    // A stamped save gets here even with unchanged text, because its companion time has to move
    // on.
    m_prefs->setString(key, text);
    // The first 19 characters are the date and time down to the second; the cut drops the
    // milliseconds.
    if (stamped)
        m_prefs->setString(key + QStringLiteral("_time"), AgentConsoleLog::timeText(m_clock->now()).left(19));
}

QJsonObject CacheHelper::getStats() const
{
    return m_unstoredStats ? *m_unstoredStats : object(statsKey);
}

void CacheHelper::saveStats(const QJsonObject &stats)
{
    const QDateTime now = m_clock->now();
    // The time is invalid until the first save, so that one is stored at once. After a write at 0
    // s, a save at 59 s stays in memory and one at 60 s is written.
    if (m_statsStoredAt.isValid() && m_statsStoredAt.msecsTo(now) < statsStoreIntervalMs) {
        m_unstoredStats = stats;
        return;
    }
    write(statsKey, QJsonDocument(stats).toJson(QJsonDocument::Compact), true);
    m_statsStoredAt = now;
    // From here the stored text is the latest, so getStats() must stop returning the older value
    // in memory.
    m_unstoredStats.reset();
}

QJsonArray CacheHelper::getGames() const
{
    return array(gamesKey);
}

void CacheHelper::saveGames(const QJsonArray &games)
{
    write(gamesKey, QJsonDocument(AppMemory::trimGames(games)).toJson(QJsonDocument::Compact), true);
}

QJsonArray CacheHelper::getApps() const
{
    return array(appsKey);
}

void CacheHelper::saveApps(const QJsonArray &apps)
{
    write(appsKey, QJsonDocument(AppMemory::trimApps(apps)).toJson(QJsonDocument::Compact), true);
}

QStringList CacheHelper::getActivity() const
{
    QStringList lines;
    for (const QJsonValue &value : array(activityKey))
        lines << value.toVariant().toString();
    return lines;
}

void CacheHelper::saveActivity(const QStringList &lines)
{
    write(activityKey,
        QJsonDocument(QJsonArray::fromStringList(AppMemory::trimLines(lines))).toJson(QJsonDocument::Compact), false);
}

QJsonArray CacheHelper::getStructuredActivity() const
{
    return array(structuredActivityKey);
}

// Stored whole, unlike the plain activity lines; the caller decides how many items to keep.
void CacheHelper::saveStructuredActivity(const QJsonArray &items)
{
    write(structuredActivityKey, QJsonDocument(items).toJson(QJsonDocument::Compact), false);
}

QJsonArray CacheHelper::getSessionHistory() const
{
    return array(sessionHistoryKey);
}

void CacheHelper::saveSessionHistory(const QJsonArray &history)
{
    write(sessionHistoryKey, QJsonDocument(history).toJson(QJsonDocument::Compact), false);
}

QJsonObject CacheHelper::getRunning() const
{
    return object(runningKey);
}

void CacheHelper::saveRunning(const QJsonObject &running)
{
    write(runningKey, QJsonDocument(running).toJson(QJsonDocument::Compact), false);
}

QJsonArray CacheHelper::getFriends() const
{
    return array(friendsKey);
}

void CacheHelper::saveFriends(const QJsonArray &friends)
{
    write(friendsKey, QJsonDocument(friends).toJson(QJsonDocument::Compact), false);
}

} // namespace velstrom
