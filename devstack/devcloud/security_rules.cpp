/*
 * Decides whether a user may read, write or query documents and stored objects. The functions keep
 * no state: the caller passes in the uid, the stored document and the time, and gets a yes or no.
 * Each check that takes a uid in the public class refuses an empty one first, and the helpers rely
 * on that. Document checks pick a rule by the first path segment and fall back to
 * canAccessDocument(), which refuses unknown collections. Object checks validate the name before
 * they look at its folders.
 */
#include "security_rules.h"

#include "document_store.h"
#include "document_writer.h"
#include "time_format.h"

#include <QStringList>

namespace velstrom::devcloud {

namespace {
const QString kTransferSessions = QStringLiteral("transferSessions");
const QString kUsernames = QStringLiteral("usernames");

// Field values are wrapped by type, as in {"uid":{"stringValue":"u1"}}. A missing field or one of
// another type gives an empty string, which never equals a signed-in uid.
QString stringField(const QJsonObject &fields, const QString &name)
{
    return fields.value(name).toObject().value(QStringLiteral("stringValue")).toString();
}

QString uidField(const QJsonObject &fields)
{
    return stringField(fields, QStringLiteral("uid"));
}

// A session is joined once "joinerUid" holds a uid; null or absent is open.
QString joinerOf(const QJsonObject &fields)
{
    return stringField(fields, QStringLiteral("joinerUid"));
}

bool sessionExpired(const QJsonObject &fields, qint64 nowUs)
{
    const QString text
        = fields.value(QStringLiteral("expiresAt")).toObject().value(QStringLiteral("timestampValue")).toString();
    const std::optional<qint64> expires = parseRfc3339Micros(text);
    // The comparison is strict, so a session is still open at the exact microsecond it expires. A
    // missing or unreadable time does not count as expired.
    return expires && *expires < nowUs;
}

// transferSessions/{code}: the creator writes the whole document once, with
// no joiner, and may delete it; another signed-in user sets only
// "joinerUid" (their own) and "joinerName", once, before it expires.
bool canWriteTransferSession(
    const QString &uid, const DocumentWrite &write, const std::optional<StoredDocument> &existing, qint64 nowUs)
{
    // One slash means the session document itself, such as "transferSessions/AB12"; anything
    // deeper is refused.
    if (write.path.count(u'/') != 1)
        return false;
    // With nothing stored, only an unmasked update that names the caller as creator passes.
    if (!existing) {
        return write.kind == DocumentWrite::Kind::Update && !write.hasMask
            && stringField(write.fields, QStringLiteral("creatorUid")) == uid && joinerOf(write.fields).isEmpty()
            && !write.fields.contains(QStringLiteral("joinerName"));
    }
    // This branch settles every write by the creator, so they can neither edit the session later
    // nor join it themselves.
    if (stringField(existing->fields, QStringLiteral("creatorUid")) == uid)
        return write.kind == DocumentWrite::Kind::Delete;
    // A join must carry a mask, because an unmasked update replaces the whole document.
    // Server-time transforms are refused since they set fields that the mask check below does not
    // see.
    if (write.kind != DocumentWrite::Kind::Update || !write.hasMask || !write.serverTimeTransforms.isEmpty())
        return false;
    const QStringList joinerUid {QStringLiteral("joinerUid")};
    const QStringList joinerName {QStringLiteral("joinerName")};
    for (const QStringList &field : write.mask) {
        if (field != joinerUid && field != joinerName)
            return false;
    }
    // The mask must name joinerUid, so writing joinerName alone fails. The stored joiner must
    // still be empty, which also refuses a second join by the same user.
    return write.mask.contains(joinerUid) && joinerOf(write.fields) == uid && joinerOf(existing->fields).isEmpty()
        && !sessionExpired(existing->fields, nowUs);
}

// The joiner of a session is seen only by its two ends; an open session by
// every signed-in user, who needs it to join.
bool canReadTransferSession(const QString &uid, const std::optional<StoredDocument> &existing)
{
    if (!existing)
        return true;
    const QString joiner = joinerOf(existing->fields);
    return joiner.isEmpty() || joiner == uid || stringField(existing->fields, QStringLiteral("creatorUid")) == uid;
}

// A name is claimed by writing {"uid": own uid}; a name held by someone else
// is neither overwritten nor released.
bool canWriteNameClaim(const QString &uid, const DocumentWrite &write, const std::optional<StoredDocument> &existing)
{
    // Comes before the delete case so that nobody can release another user's name. A stored
    // document without a uid matches no caller and stays locked.
    if (existing && uidField(existing->fields) != uid)
        return false;
    if (write.kind == DocumentWrite::Kind::Delete)
        return true;
    // A masked write that leaves out uid would not store the uid checked below, so it is refused.
    if (write.hasMask && !write.mask.contains(QStringList {QStringLiteral("uid")}))
        return false;
    return uidField(write.fields) == uid;
}

// "profile_photos/<uid>.jpg" or "profile_showcase/<uid>/...": the uid must be
// the whole name part, not a prefix of someone else's.
bool ownsProfileObject(const QString &uid, const QString &name, const QString &folder)
{
    const QString prefix = folder + u'/' + uid;
    if (!name.startsWith(prefix))
        return false;
    if (name.size() == prefix.size())
        return true;
    // With uid "ab", "profile_photos/ab.jpg" continues with a dot and passes, while
    // "profile_photos/abc.jpg" continues with "c" and belongs to someone else.
    const QChar next = name.at(prefix.size());
    return next == u'/' || next == u'.';
}
} // namespace

bool SecurityRules::canAccessDocument(const QString &uid, const QString &documentPath)
{
    // Needed for the comparison below: for the bare path "users", value(1) is an empty string and
    // would equal an empty uid.
    if (uid.isEmpty())
        return false;
    const QStringList segments = documentPath.split(u'/');
    if (segments.value(0) == QStringLiteral("users"))
        return segments.value(1) == uid;
    return segments.value(0) == kTransferSessions;
}

bool SecurityRules::canReadDocument(
    const QString &uid, const QString &documentPath, const std::optional<StoredDocument> &existing)
{
    if (uid.isEmpty())
        return false;
    const QStringList segments = documentPath.split(u'/');
    // Exactly two segments means a single name document, so neither the collection nor anything
    // below a name can be read.
    if (segments.value(0) == kUsernames)
        return segments.size() == 2;
    if (segments.value(0) == kTransferSessions)
        return segments.size() == 2 && canReadTransferSession(uid, existing);
    return canAccessDocument(uid, documentPath);
}

bool SecurityRules::canWriteDocument(
    const QString &uid, const DocumentWrite &write, const std::optional<StoredDocument> &existing, qint64 nowUs)
{
    if (uid.isEmpty())
        return false;
    const QStringList segments = write.path.split(u'/');
    if (segments.value(0) == kTransferSessions)
        return canWriteTransferSession(uid, write, existing, nowUs);
    if (segments.value(0) == kUsernames)
        return segments.size() == 2 && canWriteNameClaim(uid, write, existing);
    // Must come before the owner rule, which would let users write "users/u1/friends/u2" under
    // their own uid.
    if (segments.value(0) == QStringLiteral("users") && segments.value(2) == QStringLiteral("friends"))
        return false;
    return canAccessDocument(uid, write.path);
}

bool SecurityRules::canQuery(const QString &uid, const QString &parentPath, const QString &, bool)
{
    if (uid.isEmpty())
        return false;
    // Nothing lists the root collections: sessions are found by their code only.
    if (parentPath.isEmpty())
        return false;
    // The decision rests on the parent alone; the collection id and the descendants flag play no
    // part.
    return canAccessDocument(uid, parentPath);
}

bool SecurityRules::validObjectName(const QString &objectName)
{
    // The limit counts UTF-8 bytes, not characters, so a name of 600 "é" takes 1200 bytes and is
    // refused.
    if (objectName.isEmpty() || objectName.toUtf8().size() > 1024 || objectName.startsWith(u'/'))
        return false;
    for (const QChar c : objectName) {
        if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    const QStringList segments = objectName.split(u'/');
    for (const QString &segment : segments) {
        // An empty segment comes from a double or trailing slash, as in "a//b" or "a/".
        if (segment.isEmpty() || segment == QStringLiteral(".") || segment == QStringLiteral(".."))
            return false;
    }
    return true;
}

bool SecurityRules::canWriteObject(const QString &uid, const QString &objectName)
{
    if (uid.isEmpty() || !validObjectName(objectName))
        return false;
    const QStringList segments = objectName.split(u'/');
    // At least three segments are needed, so "friend-files/u1" is refused and "friend-files/u1/x"
    // passes for u1.
    if (segments.value(0) == QStringLiteral("friend-files"))
        return segments.size() >= 3 && segments.value(1) == uid;
    return ownsProfileObject(uid, objectName, QStringLiteral("profile_photos"))
        || ownsProfileObject(uid, objectName, QStringLiteral("profile_showcase"));
}

bool SecurityRules::canReadObject(const QString &uid, const QString &objectName, const QJsonObject &customMetadata)
{
    if (uid.isEmpty() || !validObjectName(objectName))
        return false;
    const QStringList segments = objectName.split(u'/');
    // Without recipientUid metadata the lookup gives an empty string, which cannot equal the uid
    // checked above, so only the owner reads the file.
    if (segments.value(0) == QStringLiteral("friend-files"))
        return segments.value(1) == uid || customMetadata.value(QStringLiteral("recipientUid")).toString() == uid;
    return segments.value(0) == QStringLiteral("profile_photos")
        || segments.value(0) == QStringLiteral("profile_showcase");
}

} // namespace velstrom::devcloud
