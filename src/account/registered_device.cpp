/*
 * Turns a loosely typed registry document into a RegisteredDevice and derives from its raw strings
 * what a view shows. fromFirestore() reads fields through helpers that treat missing and null
 * alike, then works out online once, against the time it is given, so the flag ages until the
 * document is read again. The getters for mobile, platform, icon and system name compute their
 * answer from platform, kind and type on each call, and toVariantMap() bundles them with the
 * fields. The placeholders skip the document and stay offline.
 */
#include "account/registered_device.h"

#include <QStringList>

namespace velstrom {

namespace {

const QString desktopValue = QStringLiteral("desktop");

bool present(const QVariantMap &data, const QString &key)
{
    const auto it = data.constFind(key);
    return it != data.constEnd() && it->isValid() && !it->isNull();
}

// An empty string comes back as a value, not as nullopt, so a value_or() default does not replace
// it.
std::optional<QString> text(const QVariantMap &data, const QString &key)
{
    if (!present(data, key))
        return std::nullopt;
    return data.value(key).toString();
}

// Firestore timestamps arrive as QDateTime; anything else is read as ISO text.
std::optional<QDateTime> timeValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A native timestamp is taken as it is and skips the text parsing; an invalid one ends as
    // nullopt.
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime time = value.toDateTime();
        return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
    }
    const QString raw = value.toString().trimmed();
    if (raw.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(raw, Qt::ISODateWithMs);
    // If the first parse fails, a space at index 10, right after the ten characters of
    // "2024-05-01", is replaced by 'T' and the text is parsed once more. The size check keeps a
    // bare date from being indexed past its end.
    if (!parsed.isValid()) {
        QString spaced = raw;
        if (spaced.size() > 10 && spaced.at(10) == QLatin1Char(' '))
            spaced[10] = QLatin1Char('T');
        parsed = QDateTime::fromString(spaced, Qt::ISODateWithMs);
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

std::optional<QDateTime> timeField(const QVariantMap &data, const QString &key, const QString &alternative = {})
{
    // The alternative key counts only when the first is missing or null. A first value that is
    // there but cannot be parsed gives nullopt.
    if (present(data, key))
        return timeValue(data.value(key));
    if (!alternative.isEmpty() && present(data, alternative))
        return timeValue(data.value(alternative));
    return std::nullopt;
}

bool isPhoneOrTablet(const QString &value)
{
    return value == QLatin1String("phone") || value == QLatin1String("tablet");
}

// Chooses the presence window only. The list has "web", which isMobile() leaves out, so a browser
// row can have the short window and still count as a desktop agent.
bool hasMobilePresence(const RegisteredDevice &device)
{
    static const QStringList platforms {QStringLiteral("android"), QStringLiteral("ios"), QStringLiteral("ipad"),
        QStringLiteral("mobile"), QStringLiteral("tablet"), QStringLiteral("web")};
    return isPhoneOrTablet(device.kind) || isPhoneOrTablet(device.type) || platforms.contains(device.platform);
}

QVariant optionalVariant(const std::optional<QDateTime> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

RegisteredDevice RegisteredDevice::fromFirestore(
    const QString &documentId, const QVariantMap &data, const QDateTime &now)
{
    RegisteredDevice device;
    // An empty stored id would leave the row unaddressable; the document id always names it.
    device.agentId = text(data, QStringLiteral("agentId")).value_or(QString());
    if (device.agentId.isEmpty())
        device.agentId = text(data, QStringLiteral("agent_id")).value_or(QString());
    if (device.agentId.isEmpty())
        device.agentId = documentId;
    device.name = text(data, QStringLiteral("name")).value_or(QStringLiteral("Device"));
    device.relayUrl = text(data, QStringLiteral("relayUrl"));
    device.platform = text(data, QStringLiteral("platform")).value_or(desktopValue);
    const auto kind = text(data, QStringLiteral("kind"));
    const auto type = text(data, QStringLiteral("type"));
    // Kind and type stand in for each other: with only type "phone" stored, both become "phone";
    // with neither, both become "desktop".
    device.kind = kind ? *kind : type.value_or(desktopValue);
    device.type = type ? *type : kind.value_or(desktopValue);
    device.lastSeenAt = timeField(data, QStringLiteral("lastSeenAt"));
    device.pairedAt = timeField(data, QStringLiteral("pairedAt"), QStringLiteral("paired_at"));

    const QVariant storedOnline = data.value(QStringLiteral("online"));
    // Only a real boolean false forces the row offline. A missing value or the text "false" leaves
    // the decision to lastSeenAt, and a stored true does not make a stale row online.
    const bool storedOffline = storedOnline.metaType().id() == QMetaType::Bool && !storedOnline.toBool();
    // Needs platform, kind and type filled in above. A phone last seen 89,999 ms ago is online and
    // at 90,000 ms it is not; for a desktop the limit is 180,000 ms. A lastSeenAt later than now
    // gives a negative age and counts as online.
    const auto window = hasMobilePresence(device) ? mobilePresenceWindow : desktopPresenceWindow;
    device.online = device.lastSeenAt && !storedOffline
        && device.lastSeenAt->msecsTo(now) < std::chrono::milliseconds(window).count();
    return device;
}

RegisteredDevice RegisteredDevice::thisPcPlaceholder()
{
    RegisteredDevice device;
    device.agentId = thisPcId;
    device.name = QStringLiteral("This PC");
    device.platform = desktopValue;
    device.kind = desktopValue;
    device.type = desktopValue;
    return device;
}

RegisteredDevice RegisteredDevice::pairedPcPlaceholder(const QString &agentId, const QString &relayOrigin)
{
    RegisteredDevice device;
    device.agentId = agentId;
    device.name = QStringLiteral("Paired PC");
    device.relayUrl = relayOrigin;
    device.platform = desktopValue;
    device.kind = desktopValue;
    device.type = desktopValue;
    return device;
}

bool RegisteredDevice::isMobile() const
{
    static const QStringList platforms {QStringLiteral("android"), QStringLiteral("ios"), QStringLiteral("ipad"),
        QStringLiteral("mobile"), QStringLiteral("tablet")};
    return isPhoneOrTablet(kind) || isPhoneOrTablet(type) || platforms.contains(platform);
}

QString RegisteredDevice::platformNorm() const
{
    return platform.trimmed().toLower();
}

bool RegisteredDevice::isAndroidMobile() const
{
    return platformNorm() == QLatin1String("android");
}

bool RegisteredDevice::isAppleMobile() const
{
    static const QStringList apple {
        QStringLiteral("ios"), QStringLiteral("ipad"), QStringLiteral("ipados"), QStringLiteral("iphone")};
    return apple.contains(platformNorm());
}

bool RegisteredDevice::isIpad() const
{
    const QString norm = platformNorm();
    if (norm == QLatin1String("ipad") || norm == QLatin1String("ipados"))
        return true;
    // Platform "ios" alone does not tell a tablet from a phone, so kind or type has to say
    // "tablet".
    return (kind == QLatin1String("tablet") || type == QLatin1String("tablet")) && isAppleMobile();
}

QString RegisteredDevice::deviceIcon() const
{
    // The order matters: every iPad also passes isAppleMobile() and would get the phone icon if
    // tested second. "smartphone" is left for mobiles that are neither Apple nor Android.
    if (isIpad())
        return QStringLiteral("tablet_mac");
    if (isAppleMobile())
        return QStringLiteral("phone_iphone");
    if (isAndroidMobile())
        return QStringLiteral("phone_android");
    if (isMobile())
        return QStringLiteral("smartphone");
    return QStringLiteral("desktop_windows");
}

QString RegisteredDevice::osDisplayName() const
{
    // Goes by the platform alone, so a tablet reporting "ios" reads "iOS" here although
    // deviceIcon() shows a tablet.
    const QString norm = platformNorm();
    if (norm == QLatin1String("android"))
        return QStringLiteral("Android");
    if (norm == QLatin1String("ios") || norm == QLatin1String("iphone"))
        return QStringLiteral("iOS");
    if (norm == QLatin1String("ipad") || norm == QLatin1String("ipados"))
        return QStringLiteral("iPadOS");
    if (norm == QLatin1String("web"))
        return QStringLiteral("Web");
    if (norm == QLatin1String("desktop") || norm == QLatin1String("windows") || norm == QLatin1String("macos")
        || norm == QLatin1String("linux"))
        return QStringLiteral("Desktop");
    if (norm == QLatin1String("mobile"))
        return QStringLiteral("Mobile");
    if (norm.isEmpty())
        return QStringLiteral("Unknown");
    // Built from the raw platform, not the lowercased one, so the rest keeps its case: "chromeOS"
    // becomes "ChromeOS".
    return platform.left(1).toUpper() + platform.mid(1);
}

QVariantMap RegisteredDevice::toVariantMap() const
{
    // Unset optionals become invalid variants, so each key is present whatever the row holds.
    return {
        {QStringLiteral("agentId"), agentId},
        {QStringLiteral("name"), name},
        {QStringLiteral("relayUrl"), relayUrl ? QVariant(*relayUrl) : QVariant()},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("type"), type},
        {QStringLiteral("lastSeenAt"), optionalVariant(lastSeenAt)},
        {QStringLiteral("pairedAt"), optionalVariant(pairedAt)},
        {QStringLiteral("online"), online},
        {QStringLiteral("isMobile"), isMobile()},
        {QStringLiteral("isDesktopAgent"), isDesktopAgent()},
        {QStringLiteral("platformNorm"), platformNorm()},
        {QStringLiteral("isAndroidMobile"), isAndroidMobile()},
        {QStringLiteral("isAppleMobile"), isAppleMobile()},
        {QStringLiteral("isIpad"), isIpad()},
        {QStringLiteral("deviceIcon"), deviceIcon()},
        {QStringLiteral("osDisplayName"), osDisplayName()},
    };
}

} // namespace velstrom
