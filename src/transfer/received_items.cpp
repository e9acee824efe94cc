/*
 * Builds plain structs from loosely typed input: agent JSON for the history, a cloud document for
 * notifications. A missing or unusable field falls back to a default instead of failing the whole
 * entry, so one bad value does not lose the rest.
 */
#include "transfer/received_items.h"

#include "transfer/transfer_json.h"

namespace velstrom {

namespace {

qint64 integerOf(const QVariant &value)
{
    bool ok = false;
    // Text is trimmed before parsing: " 42 " gives 42, while "12.5" or an invalid value gives 0.
    const qint64 number
        = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
    return ok ? number : 0;
}

QString textOr(const QVariant &value, const QString &fallback)
{
    return value.isValid() && !value.isNull() ? value.toString() : fallback;
}

} // namespace

TransferHistoryEntry TransferHistoryEntry::fromJson(const QJsonObject &json)
{
    TransferHistoryEntry entry;
    entry.filename = TransferJson::text(json.value(QStringLiteral("filename")));
    entry.size = TransferJson::integer(json.value(QStringLiteral("size"))).value_or(0);
    const QJsonValue direction = json.value(QStringLiteral("direction"));
    // An absent or null direction keeps the struct's "sent"; any other value replaces it, even one
    // that reads as empty text.
    if (!direction.isUndefined() && !direction.isNull())
        entry.direction = TransferJson::text(direction);
    entry.peerName = TransferJson::text(json.value(QStringLiteral("peer_name")));
    return entry;
}

FriendFileNotification FriendFileNotification::fromDocument(const QString &id, const QVariantMap &data)
{
    FriendFileNotification notification;
    notification.id = id;
    notification.fromName = textOr(data.value(QStringLiteral("fromName")), notification.fromName);
    notification.filename = textOr(data.value(QStringLiteral("filename")), notification.filename);
    notification.bytes = integerOf(data.value(QStringLiteral("bytes")));
    const QVariant path = data.value(QStringLiteral("storagePath"));
    if (path.isValid() && !path.isNull())
        notification.storagePath = path.toString();
    const QVariant created = data.value(QStringLiteral("createdAt"));
    // A value of another type is not converted; createdAt then stays empty.
    if (created.typeId() == QMetaType::QDateTime)
        notification.createdAt = created.toDateTime();
    return notification;
}

} // namespace velstrom
