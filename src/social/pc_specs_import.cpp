/*
 * Shapes the PC agent's loosely typed JSON into short showcase lines and a list of games, then
 * merges them into a ProfileShowcase. read() takes every hardware value through part(), which
 * reduces missing, unusable and unknown values to an empty string. The joining helpers skip empty
 * strings, and appliedTo() never writes one over a field, so missing data cannot erase what the
 * showcase holds.
 */
#include "social/pc_specs_import.h"

#include <QSet>

namespace velstrom {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// The trimmed text form of a member; "--" is the agent's "unknown".
QString part(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Numbers are accepted beside strings, so 16.0 becomes "16"; a bool, null, object or missing
    // key gives an empty text.
    QString text = value.isString() ? value.toString()
        : value.isDouble()          ? QString::number(value.toDouble())
                                    : QString();
    text = text.trimmed();
    return text == QLatin1String("--") ? QString() : text;
}

// The order of the keys is the order of preference; a key holding "--" counts as empty, so the
// next one is tried.
QString firstOf(const QJsonObject &object, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString text = part(object, key);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Empty parts are removed before joining, so a GPU model without known memory gets no dangling
// separator.
QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &text : parts) {
        if (!text.isEmpty())
            kept << text;
    }
    return kept.join(kSeparator);
}

QString storageLine(const QJsonValue &drives)
{
    QStringList entries;
    for (const QJsonValue &drive : drives.toArray()) {
        if (!drive.isObject())
            continue;
        const QJsonObject map = drive.toObject();
        const QString name = firstOf(map, {QStringLiteral("name"), QStringLiteral("letter"), QStringLiteral("mount")});
        const QString size = firstOf(map,
            {QStringLiteral("total"), QStringLiteral("size"), QStringLiteral("total_gb"), QStringLiteral("capacity")});
        // A name "C:" and a size "512 GB" give "C: 512 GB"; trimming removes the leading space
        // when only the size is known.
        const QString entry = (size.isEmpty() ? name : name + u' ' + size).trimmed();
        if (!entry.isEmpty())
            entries << entry;
        // Counts kept entries, so drives that were skipped do not use up the limit.
        if (entries.size() == PcSpecsImport::maxDrives)
            break;
    }
    return entries.join(kSeparator);
}

} // namespace

PcSpecsImport PcSpecsImport::read(const QJsonObject &systemInfo, const QString &uptime, const QJsonArray &catalogGames)
{
    PcSpecsImport specs;
    specs.cpu = part(systemInfo, QStringLiteral("cpu_model"));
    specs.gpu = joined({part(systemInfo, QStringLiteral("gpu_model")), part(systemInfo, QStringLiteral("gpu_vram"))});
    specs.ram = joined({part(systemInfo, QStringLiteral("ram_total")), part(systemInfo, QStringLiteral("ram_type")),
        part(systemInfo, QStringLiteral("ram_speed"))});
    specs.storage = storageLine(systemInfo.value(QStringLiteral("drives")));
    const QString trimmedUptime = uptime.trimmed();
    specs.uptime = trimmedUptime == QLatin1String("--") ? QString() : trimmedUptime;
    QSet<QString> seen;
    for (const QJsonValue &game : catalogGames) {
        const QString name = game.isObject()
            ? firstOf(game.toObject(), {QStringLiteral("name"), QStringLiteral("title")})
            : game.toVariant().toString().trimmed();
        // Names are compared exactly, case included. The first occurrence keeps its place, and
        // duplicates do not count towards maxGames.
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        specs.games << name;
        if (specs.games.size() == maxGames)
            break;
    }
    return specs;
}

ProfileShowcase PcSpecsImport::appliedTo(ProfileShowcase showcase, bool overwrite) const
{
    // A field holding only spaces counts as empty and is filled even without overwrite.
    const auto fill = [overwrite](QString &field, const QString &value) {
        if (!value.isEmpty() && (overwrite || field.trimmed().isEmpty()))
            field = value;
    };
    fill(showcase.cpu, cpu);
    fill(showcase.gpu, gpu);
    fill(showcase.ram, ram);
    fill(showcase.storage, storage);
    fill(showcase.highestUptime, uptime);
    // The list is replaced as a whole, never merged with the games already held.
    if (!games.isEmpty() && (overwrite || showcase.games.isEmpty()))
        showcase.games = games;
    return showcase;
}

} // namespace velstrom
