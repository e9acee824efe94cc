#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace velstrom {

// One entry of the agent's transfer history.
struct TransferHistoryEntry {
    QString filename;
    qint64 size = 0;
    QString direction = QStringLiteral("sent"); // the received panel shows "received"
    QString peerName;

    static TransferHistoryEntry fromJson(const QJsonObject &json);
    bool operator==(const TransferHistoryEntry &) const = default;
};

// One announcement in users/{uid}/fileNotifications.
struct FriendFileNotification {
    QString id;
    QString fromName = QStringLiteral("Friend");
    QString filename = QStringLiteral("file");
    qint64 bytes = 0;
    std::optional<QString> storagePath;
    std::optional<QDateTime> createdAt;

    static FriendFileNotification fromDocument(const QString &id, const QVariantMap &data);
};

} // namespace velstrom
