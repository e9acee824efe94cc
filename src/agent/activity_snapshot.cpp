/*
 * Tells whether a snapshot has anything to show and converts it for consumers of variant maps.
 */
#include "agent/activity_snapshot.h"

#include "agent/active_session.h"

namespace velstrom {

// A session record counts only while running: {"name": "X", "running": false} alone is no content.
bool ActivitySnapshot::hasContent() const
{
    return !activityLogs.isEmpty() || !structuredActivity.isEmpty() || !sessionHistory.isEmpty()
        || ActiveSession::isRunning(runningGame) || ActiveSession::isRunning(active);
}

// Every key is present even when its part is empty.
QVariantMap ActivitySnapshot::toVariantMap() const
{
    return {
        {QStringLiteral("activityLogs"), activityLogs},
        {QStringLiteral("structuredActivity"), structuredActivity.toVariantList()},
        {QStringLiteral("active"), active.toVariantMap()},
        {QStringLiteral("sessionHistory"), sessionHistory.toVariantList()},
        {QStringLiteral("runningGame"), runningGame.toVariantMap()},
    };
}

} // namespace velstrom
