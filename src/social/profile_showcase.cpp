/*
 * Converts a PC showcase between its struct form and the variant map kept in the profile document,
 * and derives the copy meant for other people. Reading is tolerant: missing or mistyped parts fall
 * back to empty text, empty lists or a switch that is on. Writing trims the texts and applies the
 * same list limits as reading. Hidden parts are still written, so the switches only take effect
 * through publicFacing().
 */
#include "social/profile_showcase.h"

namespace velstrom {

namespace {

QString textOf(const QVariantMap &map, const QString &key)
{
    // Absent and null both read as empty, but other types are converted, so a stored number 16
    // reads as "16".
    const QVariant value = map.value(key);
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Empty elements are dropped before counting, so they use up none of the limit: with a limit of 2,
// the list "", "a", "b", "c" gives "a", "b". A missing key gives an empty list.
QStringList listOf(const QVariantMap &map, const QString &key, int limit)
{
    QStringList out;
    for (const QVariant &element : map.value(key).toList()) {
        const QString text = element.toString();
        if (text.isEmpty())
            continue;
        out << text;
        if (out.size() == limit)
            break;
    }
    return out;
}

// A switch is on unless a real boolean says otherwise ("false" as text stays on).
bool switchOf(const QVariantMap &map, const QString &key)
{
    // A missing key yields an invalid variant, which is not a Bool either, so it also reads as on.
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

} // namespace

ProfileShowcase ProfileShowcase::fromStored(const QVariant &value)
{
    ProfileShowcase showcase;
    // The type must be exactly a variant map. Returning early leaves the struct defaults: no texts
    // and every switch on.
    if (value.typeId() != QMetaType::QVariantMap)
        return showcase;
    const QVariantMap map = value.toMap();
    showcase.bannerUrl = textOf(map, QStringLiteral("bannerUrl"));
    showcase.buildTitle = textOf(map, QStringLiteral("buildTitle"));
    showcase.setupPhotoUrls = listOf(map, QStringLiteral("setupPhotoUrls"), maxSetupPhotos);
    showcase.games = listOf(map, QStringLiteral("games"), maxGames);
    showcase.cpu = textOf(map, QStringLiteral("cpu"));
    showcase.gpu = textOf(map, QStringLiteral("gpu"));
    showcase.ram = textOf(map, QStringLiteral("ram"));
    showcase.storage = textOf(map, QStringLiteral("storage"));
    showcase.highestUptime = textOf(map, QStringLiteral("highestUptime"));
    showcase.showSetup = switchOf(map, QStringLiteral("showSetup"));
    showcase.showGames = switchOf(map, QStringLiteral("showGames"));
    showcase.showCpu = switchOf(map, QStringLiteral("showCpu"));
    showcase.showGpu = switchOf(map, QStringLiteral("showGpu"));
    showcase.showRam = switchOf(map, QStringLiteral("showRam"));
    showcase.showStorage = switchOf(map, QStringLiteral("showStorage"));
    showcase.showUptime = switchOf(map, QStringLiteral("showUptime"));
    return showcase;
}

QVariantMap ProfileShowcase::toStored() const
{
    // Games are trimmed and blanks dropped before the limit counts, so blank entries in an edit
    // form do not push out real ones.
    QStringList trimmedGames;
    for (const QString &game : games) {
        const QString trimmed = game.trimmed();
        if (!trimmed.isEmpty())
            trimmedGames << trimmed;
        if (trimmedGames.size() == maxGames)
            break;
    }
    // An empty banner is stored as null, which textOf() reads back as empty, so the round trip
    // keeps "no banner". The keys must match those in fromStored(), since a misspelt one would
    // silently read as its default.
    return {
        {QStringLiteral("bannerUrl"), bannerUrl.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(bannerUrl)},
        {QStringLiteral("buildTitle"), buildTitle.trimmed()},
        {QStringLiteral("setupPhotoUrls"), QVariant(setupPhotoUrls.mid(0, maxSetupPhotos))},
        {QStringLiteral("games"), QVariant(trimmedGames)},
        {QStringLiteral("cpu"), cpu.trimmed()},
        {QStringLiteral("gpu"), gpu.trimmed()},
        {QStringLiteral("ram"), ram.trimmed()},
        {QStringLiteral("storage"), storage.trimmed()},
        {QStringLiteral("highestUptime"), highestUptime.trimmed()},
        {QStringLiteral("showSetup"), showSetup},
        {QStringLiteral("showGames"), showGames},
        {QStringLiteral("showCpu"), showCpu},
        {QStringLiteral("showGpu"), showGpu},
        {QStringLiteral("showRam"), showRam},
        {QStringLiteral("showStorage"), showStorage},
        {QStringLiteral("showUptime"), showUptime},
    };
}

// Works on a copy, so the owner's values survive for when a part is switched on again. Storing
// this copy in place of the original would lose them. The banner and build title have no switch
// and are left as they are.
ProfileShowcase ProfileShowcase::publicFacing() const
{
    ProfileShowcase out = *this;
    if (!showSetup)
        out.setupPhotoUrls.clear();
    if (!showGames)
        out.games.clear();
    if (!showCpu)
        out.cpu.clear();
    if (!showGpu)
        out.gpu.clear();
    if (!showRam)
        out.ram.clear();
    if (!showStorage)
        out.storage.clear();
    if (!showUptime)
        out.highestUptime.clear();
    return out;
}

} // namespace velstrom
