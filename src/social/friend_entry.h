#pragma once

#include "social/profile_showcase.h"

#include <QJsonArray>
#include <QString>
#include <QVariantMap>

namespace velstrom {

// One person as the friend lists and the search show them.
struct FriendEntry {
    QString uid;
    QString displayName = QStringLiteral("User");
    QString username;
    QString photoUrl; // empty: none
    QString bio; // empty: none
    QString status = QStringLiteral("none"); // "none", "pending" or "accepted"
    bool incoming = false;
    ProfileShowcase showcase;

    // users/{uid}/friends/{id}: a missing status is an accepted friend.
    static FriendEntry fromFriendDocument(const QString &id, const QVariantMap &data);
    // One element of the "users" answer of a search; status "none".
    static FriendEntry fromSearchResult(const QVariant &element);

    QVariantMap toVariantMap() const;

    // The "cached_friends" form: {"uid", "displayName", "username", "photoUrl", "status"}.
    QJsonObject toCache() const;
    static FriendEntry fromCache(const QJsonObject &cached);

    friend bool operator==(const FriendEntry &, const FriendEntry &) = default;
};

// What "getPublicProfile" tells about one person.
struct PublicProfile {
    QString displayName = QStringLiteral("User");
    QString username;
    QString photoUrl;
    QString bio;
    QString status = QStringLiteral("none");
    bool incoming = false; // only when the answer says exactly true
    ProfileShowcase showcase;

    static PublicProfile fromAnswer(const QVariantMap &profile);
    QVariantMap toVariantMap() const;
};

QVariantList toVariantList(const QList<FriendEntry> &entries);
// A showcase as views read it: the stored keys, "bannerUrl" as text.
QVariantMap showcaseForView(const ProfileShowcase &showcase);

} // namespace velstrom
