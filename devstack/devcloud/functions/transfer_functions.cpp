// "prepareDesktopPeerTransfer", "redeemDesktopPeerGrant" and
// "sendFileNotification": files sent to a friend or to a QR-session
// recipient, straight to their desktop's agent or through the file store.
#include "account_store.h"
#include "database.h"
#include "document_store.h"
#include "firestore_values.h"
#include "function_registry.h"
#include "object_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlQuery>

namespace velstrom::devcloud {

namespace {

// In microseconds, like nextTimeUs: 10 * 60 * 1000 * 1000 = 600,000,000, or ten minutes. The LL
// suffix makes the whole product 64-bit.
constexpr qint64 kGrantLifetimeUs = 10LL * 60 * 1000 * 1000;
const QString kGrantsCollection = QStringLiteral("desktopPeerGrants");

// Draws from the operating system's generator, since the results serve as secrets and ids. Each
// byte becomes two hex digits, so 16 bytes give 32 characters.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &byte : raw)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Used both when a grant is stored and when it is redeemed, so the two hex digests can be compared
// as text and the token itself is never stored.
QString hashed(const QString &secret)
{
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString readString(const QJsonObject &fields, const QString &name)
{
    return fields.value(name).toObject().value(QStringLiteral("stringValue")).toString();
}

// Integers are stored as decimal text inside integerValue. A missing or unreadable value gives 0,
// which makes a grant without an expiry count as expired.
qint64 readTimeUs(const QJsonObject &fields, const QString &name)
{
    return fields.value(name).toObject().value(QStringLiteral("integerValue")).toString().toLongLong();
}

QJsonObject stringValue(const QString &text)
{
    return {{QStringLiteral("stringValue"), text}};
}

// Written as text because a JSON number is handled as a double, which cannot hold every 64-bit
// value exactly.
QJsonObject integerValue(qint64 number)
{
    return {{QStringLiteral("integerValue"), QString::number(number)}};
}

QString textMember(const QJsonObject &body, const QString &name)
{
    const QJsonValue value = body.value(name);
    return value.isString() ? value.toString().trimmed() : QString();
}

// The caller may send to the recipient: they are friends, or the caller's
// QR session was joined by the recipient. Empty when allowed, else why not.
QString sendingRefusal(FunctionContext &context, const QString &recipientUid, const QString &sessionCode)
{
    // The checks run from cheap to costly, and the form of the id is settled before it becomes
    // part of the paths below.
    if (recipientUid.isEmpty() || !DocumentStore::validSegment(recipientUid) || !context.accounts.byUid(recipientUid))
        return QStringLiteral("Unknown recipient");
    if (recipientUid == context.uid)
        return QStringLiteral("You cannot send a file to yourself this way");
    // A session code, once given, decides alone: if it does not fit, the call is refused even when
    // the two are friends.
    if (!sessionCode.isEmpty()) {
        const auto session = DocumentStore::validSegment(sessionCode)
            ? context.documents.get(QStringLiteral("transferSessions/") + sessionCode)
            : std::nullopt;
        // The direction counts: the caller must have created the session and the recipient joined
        // it. The joiner cannot use the same code to send files back.
        if (session && readString(session->fields, QStringLiteral("creatorUid")) == context.uid
            && readString(session->fields, QStringLiteral("joinerUid")) == recipientUid)
            return {};
        return QStringLiteral("That transfer session was not joined by the recipient");
    }
    // It is the recipient's list that is read, so permission rests on the recipient's side of the
    // friendship, not on the caller's own.
    const auto friendship = context.documents.get(QStringLiteral("users/%1/friends/%2").arg(recipientUid, context.uid));
    if (!friendship)
        return QStringLiteral("You can only send files to friends");
    // A missing status counts as accepted; "pending" is refused, so an unanswered friend request
    // does not yet allow sending.
    const QString status = readString(friendship->fields, QStringLiteral("status"));
    if (!status.isEmpty() && status != QLatin1String("accepted"))
        return QStringLiteral("You can only send files to friends");
    return {};
}

// The recipient's desktop agent: the desktop row seen most recently.
std::optional<StoredDocument> recipientDesktop(FunctionContext &context, const QString &recipientUid)
{
    // Stays empty when no row qualifies. Otherwise the row with the largest updateUs wins, and on
    // a tie the one listed first is kept.
    std::optional<StoredDocument> best;
    for (const StoredDocument &row :
        context.documents.list(QStringLiteral("users/") + recipientUid, QStringLiteral("devices"))) {
        // The kind is taken from "kind", then from "type". A row with neither is accepted as a
        // desktop; any other stated kind is skipped.
        QString kind = readString(row.fields, QStringLiteral("kind"));
        if (kind.isEmpty())
            kind = readString(row.fields, QStringLiteral("type"));
        if (!kind.isEmpty() && kind != QLatin1String("desktop"))
            continue;
        if (!best || row.updateUs > best->updateUs)
            best = row;
    }
    return best;
}

FunctionResult prepareDesktopPeerTransfer(FunctionContext &context)
{
    const QString recipientUid = textMember(context.body, QStringLiteral("recipient_uid"));
    const QString sessionCode = textMember(context.body, QStringLiteral("session_code"));
    // Permission is checked before the devices are read, so someone who may not send never learns
    // whether the recipient has a desktop.
    if (const QString refusal = sendingRefusal(context, recipientUid, sessionCode); !refusal.isEmpty())
        return FunctionResult::failure(403, refusal);
    const auto desktop = recipientDesktop(context, recipientUid);
    if (!desktop)
        return FunctionResult::failure(404, QStringLiteral("The recipient has no desktop"));
    // A row without an agentId field is identified by its document name, which is the agent id in
    // the paths the device functions use.
    QString agentId = readString(desktop->fields, QStringLiteral("agentId"));
    if (agentId.isEmpty())
        agentId = desktop->path.section(u'/', -1);

    // The id names the grant document and the token proves the right to use it. Only the token's
    // hash is stored, so the answer below is the one place where the sender can get the token.
    const QString grantId = randomHex(16);
    const QString uploadToken = randomHex(32);
    const qint64 now = context.documents.nextTimeUs();
    StoredDocument grant;
    grant.path = kGrantsCollection + u'/' + grantId;
    grant.fields.insert(QStringLiteral("senderUid"), stringValue(context.uid));
    grant.fields.insert(QStringLiteral("recipientUid"), stringValue(recipientUid));
    grant.fields.insert(QStringLiteral("agentId"), stringValue(agentId));
    grant.fields.insert(QStringLiteral("uploadTokenHash"), stringValue(hashed(uploadToken)));
    // Stored as an absolute time, so redeeming needs just one comparison and a later change of the
    // lifetime leaves existing grants alone.
    grant.fields.insert(QStringLiteral("expiresAtUs"), integerValue(now + kGrantLifetimeUs));
    grant.fields.insert(QStringLiteral("used"), QJsonObject {{QStringLiteral("booleanValue"), false}});
    grant.createUs = grant.updateUs = now;
    // The grant has to be stored before the sender gets its id and token, or the agent could not
    // redeem them.
    if (!context.documents.put(grant))
        return FunctionResult::failure(500, QStringLiteral("Could not store the transfer grant"));

    const auto recipient = context.accounts.byUid(recipientUid);
    QJsonObject answer {{QStringLiteral("agentId"), agentId}, {QStringLiteral("grantId"), grantId},
        {QStringLiteral("uploadToken"), uploadToken}};
    // The name is optional in the answer: the key is missing, not empty, when the account has no
    // display name.
    if (recipient && !recipient->displayName.isEmpty())
        answer.insert(QStringLiteral("recipientName"), recipient->displayName);
    return FunctionResult::success(answer);
}

// Called by an agent (no account) before it keeps a file sent with a grant:
// the grant must be for that agent, unexpired and unused, and is spent here.
FunctionResult redeemDesktopPeerGrant(FunctionContext &context)
{
    // No signed-in user stands behind this call, so context.uid is not used; the three body values
    // carry all the proof.
    const QString grantId = textMember(context.body, QStringLiteral("grant_id"));
    const QString uploadToken = textMember(context.body, QStringLiteral("upload_token"));
    const QString agentId = textMember(context.body, QStringLiteral("agent_id"));
    if (grantId.isEmpty() || uploadToken.isEmpty() || agentId.isEmpty())
        return FunctionResult::failure(400, QStringLiteral("grant_id, upload_token and agent_id are required"));
    // A malformed id never reaches the store; it is treated like an unknown grant and gets the
    // same answer.
    auto grant = DocumentStore::validSegment(grantId) ? context.documents.get(kGrantsCollection + u'/' + grantId)
                                                      : std::nullopt;
    // One answer for every mismatch, so a guess learns nothing.
    const FunctionResult refused = FunctionResult::failure(403, QStringLiteral("Transfer grant not valid"));
    // The token is compared first. The more telling answers "expired" and "already used" are
    // reached only by a caller who has shown the right token and agent id.
    if (!grant || readString(grant->fields, QStringLiteral("uploadTokenHash")) != hashed(uploadToken))
        return refused;
    if (readString(grant->fields, QStringLiteral("agentId")) != agentId)
        return refused;
    const qint64 now = context.documents.nextTimeUs();
    // The last moment still counts: a grant made at time T can be redeemed up to and including T +
    // 600,000,000.
    if (now > readTimeUs(grant->fields, QStringLiteral("expiresAtUs")))
        return FunctionResult::failure(403, QStringLiteral("Transfer grant expired"));
    if (grant->fields.value(QStringLiteral("used")).toObject().value(QStringLiteral("booleanValue")).toBool())
        return FunctionResult::failure(403, QStringLiteral("Transfer grant already used"));
    // The grant is marked as used before the sender's uid is returned. If that write fails, the
    // agent gets an error and no uid, so it has no confirmation for a grant that was not spent.
    grant->fields.insert(QStringLiteral("used"), QJsonObject {{QStringLiteral("booleanValue"), true}});
    grant->updateUs = now;
    if (!context.documents.put(*grant))
        return FunctionResult::failure(500, QStringLiteral("Could not update the transfer grant"));
    return FunctionResult::success(
        {{QStringLiteral("senderUid"), readString(grant->fields, QStringLiteral("senderUid"))}});
}

// The request names an object only by its path, so the bucket is looked up in the table first. The
// name is bound as a parameter, so quotes in a file name stay plain text.
std::optional<StoredObject> objectNamed(FunctionContext &context, const QString &name)
{
    QSqlQuery query(context.documents.database().sql());
    query.prepare(QStringLiteral("SELECT bucket FROM objects WHERE name = ?"));
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return context.objects.get(query.value(0).toString(), name);
}

FunctionResult sendFileNotification(FunctionContext &context)
{
    const QString recipientUid = textMember(context.body, QStringLiteral("recipient_uid"));
    const QString sessionCode = textMember(context.body, QStringLiteral("session_code"));
    const QString filename = textMember(context.body, QStringLiteral("filename"));
    const QString storagePath = textMember(context.body, QStringLiteral("storage_path"));
    const QString targetKind = textMember(context.body, QStringLiteral("target_kind"));
    // Kept as a raw JSON value because textMember would turn a number into empty text; isDouble
    // then tells a real number from a missing or textual one.
    const QJsonValue bytesValue = context.body.value(QStringLiteral("bytes"));
    if (filename.isEmpty() || storagePath.isEmpty() || !bytesValue.isDouble())
        return FunctionResult::failure(400, QStringLiteral("filename, bytes and storage_path are required"));
    if (const QString refusal = sendingRefusal(context, recipientUid, sessionCode); !refusal.isEmpty())
        return FunctionResult::failure(403, refusal);
    // The object must be the caller's own upload, meant for this recipient,
    // and what the notification says about it must be true.
    if (!storagePath.startsWith(QStringLiteral("friend-files/%1/").arg(context.uid)))
        return FunctionResult::failure(403, QStringLiteral("The file was not uploaded by you"));
    // Looked up only after the path has been found to lie in the caller's own upload folder, so
    // the 404 says nothing about other people's files.
    const auto object = objectNamed(context, storagePath);
    if (!object)
        return FunctionResult::failure(404, QStringLiteral("The file is not in storage"));
    // This metadata is stored with the object. The recipient and file name in the request must
    // both agree with it, so one upload cannot be announced to a different person or under another
    // name.
    const QJsonObject custom = object->extra.value(QStringLiteral("metadata")).toObject();
    if (custom.value(QStringLiteral("recipientUid")).toString() != recipientUid)
        return FunctionResult::failure(403, QStringLiteral("The file was uploaded for someone else"));
    if (static_cast<qint64>(bytesValue.toDouble()) != object->size)
        return FunctionResult::failure(400, QStringLiteral("The size does not match the stored file"));
    if (custom.value(QStringLiteral("filename")).toString() != filename)
        return FunctionResult::failure(400, QStringLiteral("The name does not match the stored file"));

    // The sender's name comes from the account, not from the request, so the caller cannot choose
    // what the recipient sees. Without a display name it becomes "Friend".
    const auto sender = context.accounts.byUid(context.uid);
    const qint64 now = context.documents.nextTimeUs();
    StoredDocument notification;
    // The document lies in the recipient's tree under a random name of 20 hex digits, so repeated
    // notifications do not replace each other.
    notification.path = QStringLiteral("users/%1/fileNotifications/%2").arg(recipientUid, randomHex(10));
    notification.fields.insert(QStringLiteral("fromUid"), stringValue(context.uid));
    notification.fields.insert(QStringLiteral("fromName"),
        stringValue(sender && !sender->displayName.isEmpty() ? sender->displayName : QStringLiteral("Friend")));
    notification.fields.insert(QStringLiteral("filename"), stringValue(filename));
    // The size is taken from the stored object rather than from the request, although the two were
    // just compared.
    notification.fields.insert(QStringLiteral("bytes"), integerValue(object->size));
    notification.fields.insert(QStringLiteral("storagePath"), stringValue(storagePath));
    notification.fields.insert(QStringLiteral("targetKind"), stringValue(targetKind));
    // The field exists only for files sent through a session, so its absence marks one sent to a
    // friend.
    if (!sessionCode.isEmpty())
        notification.fields.insert(QStringLiteral("sessionCode"), stringValue(sessionCode));
    notification.fields.insert(QStringLiteral("read"), QJsonObject {{QStringLiteral("booleanValue"), false}});
    notification.fields.insert(QStringLiteral("createdAt"), values::timestamp(now));
    notification.createUs = notification.updateUs = now;
    if (!context.documents.put(notification))
        return FunctionResult::failure(500, QStringLiteral("Could not store the notification"));
    // The id is the random last segment of the path made above.
    return FunctionResult::success({{QStringLiteral("id"), notification.path.section(u'/', -1)}});
}

} // namespace

void registerTransferFunctions(FunctionRegistry &registry)
{
    registry.add({QStringLiteral("prepareDesktopPeerTransfer"), "POST", false, prepareDesktopPeerTransfer});
    // The only one of the three open to callers without an account, because it is the agent that
    // redeems a grant. The other two need context.uid as the sender.
    registry.add({QStringLiteral("redeemDesktopPeerGrant"), "POST", true, redeemDesktopPeerGrant});
    registry.add({QStringLiteral("sendFileNotification"), "POST", false, sendFileNotification});
}

} // namespace velstrom::devcloud
