#pragma once

#include "social/profile_showcase.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace velstrom {

// The public profile of one account, from users/{uid}.
struct UserProfile {
    QString uid;
    QString displayName;
    QString username;
    QString bio;
    QString photoUrl;
    ProfileShowcase showcase;

    static UserProfile fromDocument(const QString &uid, const QVariantMap &data);
    // The profile of an account without a document: name from the account, else its e-mail, else "User".
    static UserProfile defaultFor(
        const QString &uid, const QString &accountName, const QString &email, const QString &photoUrl);
    static QString usernameFrom(const QString &displayName);

    QJsonObject toCache() const; // "uid", "displayName", "username", "bio", "photoUrl"
    static UserProfile fromCache(const QJsonObject &cached);
    QVariantMap toVariantMap() const;
};

} // namespace velstrom
