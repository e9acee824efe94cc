#include "security_rules.h"

#include "document_store.h"
#include "document_writer.h"

#include <QStringList>

namespace velstrom::devcloud {

namespace {
const QString kTransferSessions = QStringLiteral("transferSessions");
const QString kUsernames = QStringLiteral("usernames");

QString uidField(const QJsonObject &fields)
{
    return fields.value(QStringLiteral("uid")).toObject().value(QStringLiteral("stringValue")).toString();
}

// A name is claimed by writing {"uid": own uid}; a name held by someone else
// is neither overwritten nor released.
bool canWriteNameClaim(const QString &uid, const DocumentWrite &write, const std::optional<StoredDocument> &existing)
{
    if (existing && uidField(existing->fields) != uid)
        return false;
    if (write.kind == DocumentWrite::Kind::Delete)
        return true;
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
    const QChar next = name.at(prefix.size());
    return next == u'/' || next == u'.';
}
} // namespace

bool SecurityRules::canAccessDocument(const QString &uid, const QString &documentPath)
{
    if (uid.isEmpty())
        return false;
    const QStringList segments = documentPath.split(u'/');
    if (segments.value(0) == QStringLiteral("users"))
        return segments.value(1) == uid;
    return segments.value(0) == kTransferSessions;
}

bool SecurityRules::canReadDocument(const QString &uid, const QString &documentPath)
{
    if (uid.isEmpty())
        return false;
    const QStringList segments = documentPath.split(u'/');
    if (segments.value(0) == kUsernames)
        return segments.size() == 2;
    return canAccessDocument(uid, documentPath);
}

bool SecurityRules::canWriteDocument(
    const QString &uid, const DocumentWrite &write, const std::optional<StoredDocument> &existing)
{
    if (uid.isEmpty())
        return false;
    const QStringList segments = write.path.split(u'/');
    if (segments.value(0) == kUsernames)
        return segments.size() == 2 && canWriteNameClaim(uid, write, existing);
    if (segments.value(0) == QStringLiteral("users") && segments.value(2) == QStringLiteral("friends"))
        return false;
    return canAccessDocument(uid, write.path);
}

bool SecurityRules::canQuery(
    const QString &uid, const QString &parentPath, const QString &collectionId, bool allDescendants)
{
    if (uid.isEmpty())
        return false;
    if (parentPath.isEmpty())
        return collectionId == kTransferSessions && !allDescendants;
    return canAccessDocument(uid, parentPath);
}

bool SecurityRules::validObjectName(const QString &objectName)
{
    if (objectName.isEmpty() || objectName.toUtf8().size() > 1024 || objectName.startsWith(u'/'))
        return false;
    for (const QChar c : objectName) {
        if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    const QStringList segments = objectName.split(u'/');
    for (const QString &segment : segments) {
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
    if (segments.value(0) == QStringLiteral("friend-files"))
        return segments.value(1) == uid || customMetadata.value(QStringLiteral("recipientUid")).toString() == uid;
    return segments.value(0) == QStringLiteral("profile_photos")
        || segments.value(0) == QStringLiteral("profile_showcase");
}

} // namespace velstrom::devcloud
