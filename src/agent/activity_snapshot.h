#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

namespace velstrom {

// The assembled activity of one PC.
struct ActivitySnapshot {
    QStringList activityLogs;
    QJsonArray structuredActivity;
    QJsonObject active;
    QJsonArray sessionHistory;
    QJsonObject runningGame;

    bool hasContent() const;
    QVariantMap toVariantMap() const;
};

} // namespace velstrom
