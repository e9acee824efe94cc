/*
 * Loads the two JSON string tables from the Qt resources and keeps them for the whole run. Each
 * accessor holds its table in a local static, so a table is read when first asked for and a failed
 * load is not tried again.
 */
#include "core/l10n/velstrom_string_tables.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace velstrom {

namespace {

VelstromStringTables::Table loadResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Built in at compile time, so this is a packaging fault; keys then show as themselves.
        qWarning("Velstrom: string table %s is missing from the build", qPrintable(path));
        return {};
    }
    return VelstromStringTables::parse(file.readAll());
}

} // namespace

VelstromStringTables::Table VelstromStringTables::parse(const QByteArray &json)
{
    // Broken JSON gives a null document, which the object check below turns into an empty table.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    Table table;
    if (!document.isObject())
        return table;
    const QJsonObject object = document.object();
    table.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Values that are not strings are skipped, so lookups treat their keys as missing.
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

const VelstromStringTables::Table &VelstromStringTables::english()
{
    static const Table table = loadResource(QStringLiteral(":/velstrom/l10n/en.json"));
    return table;
}

const VelstromStringTables::Table &VelstromStringTables::arabic()
{
    static const Table table = loadResource(QStringLiteral(":/velstrom/l10n/ar.json"));
    return table;
}

} // namespace velstrom
