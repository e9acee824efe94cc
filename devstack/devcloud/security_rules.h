#pragma once

#include <QJsonObject>
#include <QString>

namespace velstrom::devcloud {

// The development cloud's own rules. A signed-in user owns users/{uid}/...;
// transferSessions is shared by every signed-in user. Files: a user writes
// only below their own folders; friend files are also readable by the uid in
// their "recipientUid" metadata; profile images are readable when signed in.
class SecurityRules {
public:
    static bool canAccessDocument(const QString &uid, const QString &documentPath);
    static bool canQuery(
        const QString &uid, const QString &parentPath, const QString &collectionId, bool allDescendants);

    static bool canWriteObject(const QString &uid, const QString &objectName);
    static bool canReadObject(const QString &uid, const QString &objectName, const QJsonObject &customMetadata);

    // Object names that stay inside their folder: no "..", ".", empty or
    // absolute segments, no backslashes or control characters.
    static bool validObjectName(const QString &objectName);
};

} // namespace velstrom::devcloud
