/*
 * Converts people between loosely typed maps and typed entries, and from those into maps for the
 * view. Text fields pass through one helper that supplies defaults, so missing or oddly typed text
 * yields a usable entry and not an error. The sources differ in what they carry: showcase is read
 * from search results and profile answers, incoming from friend documents and profile answers, and
 * the cache holds neither. A field left unread keeps its type's own default.
 */
#include "social/friend_entry.h"

#include <QJsonObject>

namespace velstrom {

namespace {

// The text form of a value that is there; `fallback` when it is missing or null.
QString textOr(const QVariantMap &map, const QString &key, const QString &fallback = {})
{
    const QVariant value = map.value(key);
    // An empty string that is present is kept, so a displayName of "" stays blank and does not
    // become "User".
    if (!value.isValid() || value.isNull())
        return fallback;
    // toString() on a map or list would give an empty string and bypass the fallback. A number
    // such as 42 still converts to "42".
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return fallback;
    return value.toString();
}

} // namespace

FriendEntry FriendEntry::fromFriendDocument(const QString &id, const QVariantMap &data)
{
    FriendEntry entry;
    // The uid is the id passed in; a uid field within data is ignored.
    entry.uid = id;
    entry.displayName = textOr(data, QStringLiteral("displayName"), QStringLiteral("User"));
    entry.username = textOr(data, QStringLiteral("username"));
    entry.photoUrl = textOr(data, QStringLiteral("photoUrl"));
    entry.bio = textOr(data, QStringLiteral("bio"));
    entry.status = textOr(data, QStringLiteral("status"), QStringLiteral("accepted"));
    // A missing field is an invalid variant, which does not equal true, so incoming becomes false.
    entry.incoming = data.value(QStringLiteral("incoming")) == QVariant(true);
    return entry;
}

FriendEntry FriendEntry::fromSearchResult(const QVariant &element)
{
    // An element that is not a map is treated as an empty one, giving an entry with no uid and the
    // name "User".
    const QVariantMap data = element.typeId() == QMetaType::QVariantMap ? element.toMap() : QVariantMap();
    FriendEntry entry;
    entry.uid = textOr(data, QStringLiteral("uid"));
    entry.displayName = textOr(data, QStringLiteral("displayName"), QStringLiteral("User"));
    entry.username = textOr(data, QStringLiteral("username"));
    entry.photoUrl = textOr(data, QStringLiteral("photoUrl"));
    entry.bio = textOr(data, QStringLiteral("bio"));
    entry.showcase = ProfileShowcase::fromStored(data.value(QStringLiteral("showcase")));
    return entry;
}

QVariantMap FriendEntry::toVariantMap() const
{
    return {{QStringLiteral("uid"), uid}, {QStringLiteral("displayName"), displayName},
        {QStringLiteral("username"), username}, {QStringLiteral("photoUrl"), photoUrl}, {QStringLiteral("bio"), bio},
        {QStringLiteral("status"), status}, {QStringLiteral("incoming"), incoming},
        {QStringLiteral("showcase"), showcaseForView(showcase)}};
}

// Leaves out bio, incoming and showcase, so these are lost on a round trip through fromCache(). A
// key added here must be read there too.
QJsonObject FriendEntry::toCache() const
{
    return {{QStringLiteral("uid"), uid}, {QStringLiteral("displayName"), displayName},
        {QStringLiteral("username"), username}, {QStringLiteral("photoUrl"), photoUrl},
        {QStringLiteral("status"), status}};
}

FriendEntry FriendEntry::fromCache(const QJsonObject &cached)
{
    const QVariantMap data = cached.toVariantMap();
    FriendEntry entry;
    entry.uid = textOr(data, QStringLiteral("uid"));
    entry.displayName = textOr(data, QStringLiteral("displayName"), QStringLiteral("User"));
    entry.username = textOr(data, QStringLiteral("username"));
    entry.photoUrl = textOr(data, QStringLiteral("photoUrl"));
    entry.status = textOr(data, QStringLiteral("status"), QStringLiteral("accepted"));
    return entry;
}

PublicProfile PublicProfile::fromAnswer(const QVariantMap &profile)
{
    PublicProfile result;
    result.displayName = textOr(profile, QStringLiteral("displayName"), QStringLiteral("User"));
    result.username = textOr(profile, QStringLiteral("username"));
    result.photoUrl = textOr(profile, QStringLiteral("photoUrl"));
    result.bio = textOr(profile, QStringLiteral("bio"));
    // Here a missing status means "none", whereas friend documents and cached entries assume
    // "accepted".
    result.status = textOr(profile, QStringLiteral("status"), QStringLiteral("none"));
    result.incoming = profile.value(QStringLiteral("incoming")) == QVariant(true);
    result.showcase = ProfileShowcase::fromStored(profile.value(QStringLiteral("showcase")));
    return result;
}

QVariantMap PublicProfile::toVariantMap() const
{
    return {{QStringLiteral("displayName"), displayName}, {QStringLiteral("username"), username},
        {QStringLiteral("photoUrl"), photoUrl}, {QStringLiteral("bio"), bio}, {QStringLiteral("status"), status},
        {QStringLiteral("incoming"), incoming}, {QStringLiteral("showcase"), showcaseForView(showcase)}};
}

QVariantMap showcaseForView(const ProfileShowcase &showcase)
{
    QVariantMap map = showcase.toStored();
    // Inserted after toStored(), so this value replaces a bannerUrl already in the map.
    map.insert(QStringLiteral("bannerUrl"), showcase.bannerUrl);
    return map;
}

QVariantList toVariantList(const QList<FriendEntry> &entries)
{
    QVariantList list;
    list.reserve(entries.size());
    for (const FriendEntry &entry : entries)
        list.append(entry.toVariantMap());
    return list;
}

} // namespace velstrom
