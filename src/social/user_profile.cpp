/*
 * Builds a user profile from one of three sources: the stored document, the local cache, or the
 * account's own details when no document exists. Text fields that are missing or of another type
 * get a fallback, so a damaged record still gives a usable profile. The cache form holds only the
 * plain text fields, while the variant map adds the showcase on top of it. A profile read from the
 * cache therefore has a default showcase.
 */
#include "social/user_profile.h"

#include <QJsonValue>

namespace velstrom {

namespace {

const QString missingDisplayName = QStringLiteral("User");
const QString missingUsername = QStringLiteral("user");

// A field that is absent, null or not text reads as the fallback.
QString textOr(const QVariant &value, const QString &fallback)
{
    // The type must match exactly: a stored number 42 gives the fallback, not "42". An empty
    // string is text and is kept. The JSON overload follows the same rule, so document and cache
    // read alike.
    return value.metaType().id() == QMetaType::QString ? value.toString() : fallback;
}

QString textOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

} // namespace

UserProfile UserProfile::fromDocument(const QString &uid, const QVariantMap &data)
{
    UserProfile profile;
    profile.uid = uid;
    profile.displayName = textOr(data.value(QStringLiteral("displayName")), missingDisplayName);
    profile.username = textOr(data.value(QStringLiteral("username")), missingUsername);
    profile.bio = textOr(data.value(QStringLiteral("bio")), QString());
    profile.photoUrl = textOr(data.value(QStringLiteral("photoUrl")), QString());
    profile.showcase = ProfileShowcase::fromStored(data.value(QStringLiteral("showcase")));
    return profile;
}

UserProfile UserProfile::defaultFor(
    const QString &uid, const QString &accountName, const QString &email, const QString &photoUrl)
{
    UserProfile profile;
    profile.uid = uid;
    // A name made only of spaces counts as missing. The next choice is the e-mail's part before
    // the "@".
    if (!accountName.trimmed().isEmpty())
        profile.displayName = accountName.trimmed();
    else if (!email.section(QLatin1Char('@'), 0, 0).isEmpty())
        profile.displayName = email.section(QLatin1Char('@'), 0, 0);
    else
        profile.displayName = missingDisplayName;
    profile.username = usernameFrom(profile.displayName);
    profile.photoUrl = photoUrl;
    return profile;
}

// Keeps only a-z and 0-9 after lower-casing, so "Zoë K. 7" becomes "zok7". A name with no such
// characters gives an empty string, which callers must expect.
QString UserProfile::usernameFrom(const QString &displayName)
{
    QString out;
    for (const QChar c : displayName.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
    }
    return out;
}

// ProfileService also builds the first stored document from these keys, so a key added here
// reaches the document store as well as the local cache.
QJsonObject UserProfile::toCache() const
{
    return {
        {QStringLiteral("uid"), uid},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("username"), username},
        {QStringLiteral("bio"), bio},
        {QStringLiteral("photoUrl"), photoUrl},
    };
}

UserProfile UserProfile::fromCache(const QJsonObject &cached)
{
    UserProfile profile;
    profile.uid = cached.value(QStringLiteral("uid")).toString();
    profile.displayName = textOr(cached.value(QStringLiteral("displayName")), missingDisplayName);
    profile.username = textOr(cached.value(QStringLiteral("username")), missingUsername);
    profile.bio = textOr(cached.value(QStringLiteral("bio")), QString());
    profile.photoUrl = textOr(cached.value(QStringLiteral("photoUrl")), QString());
    return profile;
}

QVariantMap UserProfile::toVariantMap() const
{
    QVariantMap map = toCache().toVariantMap();
    map.insert(QStringLiteral("showcase"), showcase.toStored());
    return map;
}

} // namespace velstrom
