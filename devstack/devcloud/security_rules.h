#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velstrom::devcloud {

struct DocumentWrite;
struct StoredDocument;

// The development cloud's own rules. A signed-in user owns users/{uid}/...;
// a transfer session transferSessions/{code} is created by its creator and
// joined once, before "expiresAt", by another signed-in user; once joined,
// only those two read it, and no one lists the sessions. Files: a user writes
// only below their own folders; friend files are also readable by the uid in
// their "recipientUid" metadata; profile images are readable when signed in.
// Friend lists (users/{uid}/friends) are written only by the backend
// functions. The user-name index usernames/{name} ({"uid"}) is readable by
// every signed-in user, one document at a time; a user claims a free name or
// one they hold, and releases only their own.
class SecurityRules {
public:
    // The owner rule: users/{uid}/... for that uid, and transferSessions.
    static bool canAccessDocument(const QString &uid, const QString &documentPath);
    // `existing` is the document as stored (none: missing).
    static bool canReadDocument(
        const QString &uid, const QString &documentPath, const std::optional<StoredDocument> &existing);
    // `existing` is the document as stored before the write; `nowUs` the server's time.
    static bool canWriteDocument(
        const QString &uid, const DocumentWrite &write, const std::optional<StoredDocument> &existing, qint64 nowUs);
    static bool canQuery(
        const QString &uid, const QString &parentPath, const QString &collectionId, bool allDescendants);

    static bool canWriteObject(const QString &uid, const QString &objectName);
    static bool canReadObject(const QString &uid, const QString &objectName, const QJsonObject &customMetadata);

    // Object names that stay inside their folder: no "..", ".", empty or
    // absolute segments, no backslashes or control characters.
    static bool validObjectName(const QString &objectName);
};

} // namespace velstrom::devcloud
