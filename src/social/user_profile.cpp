#include "social/user_profile.h"

namespace velstrom {

UserProfile UserProfile::fromDocument(const QString &uid, const QVariantMap &data)
{
    UserProfile profile;
    profile.uid = uid;
    profile.displayName = data.value(QStringLiteral("displayName")).toString();
    profile.username = data.value(QStringLiteral("username")).toString();
    profile.bio = data.value(QStringLiteral("bio")).toString();
    profile.photoUrl = data.value(QStringLiteral("photoUrl")).toString();
    profile.showcase = ProfileShowcase::fromStored(data.value(QStringLiteral("showcase")));
    return profile;
}

UserProfile UserProfile::defaultFor(
    const QString &uid, const QString &accountName, const QString &email, const QString &photoUrl)
{
    UserProfile profile;
    profile.uid = uid;
    if (!accountName.trimmed().isEmpty())
        profile.displayName = accountName.trimmed();
    else if (!email.section(QLatin1Char('@'), 0, 0).isEmpty())
        profile.displayName = email.section(QLatin1Char('@'), 0, 0);
    else
        profile.displayName = QStringLiteral("User");
    profile.username = usernameFrom(profile.displayName);
    profile.photoUrl = photoUrl;
    return profile;
}

QString UserProfile::usernameFrom(const QString &displayName)
{
    QString out;
    for (const QChar c : displayName.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
    }
    return out;
}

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
    profile.displayName = cached.value(QStringLiteral("displayName")).toString();
    profile.username = cached.value(QStringLiteral("username")).toString();
    profile.bio = cached.value(QStringLiteral("bio")).toString();
    profile.photoUrl = cached.value(QStringLiteral("photoUrl")).toString();
    return profile;
}

QVariantMap UserProfile::toVariantMap() const
{
    QVariantMap map = toCache().toVariantMap();
    map.insert(QStringLiteral("showcase"), showcase.toStored());
    return map;
}

} // namespace velstrom
