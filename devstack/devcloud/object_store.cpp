/*
 * Keeps object metadata in an SQLite table and the matching bytes in files, linked by a generated
 * file id. Rows are looked up by bucket and name, and each read goes through get(), which put()
 * and remove() also use to learn which file belongs to the old row. The row is changed first and
 * the file deleted after, so a failed statement leaves the stored object with its bytes. This code
 * does not write the bytes: put() records only the row, and filePath() tells where the file
 * belongs.
 */
#include "object_store.h"

#include "database.h"
#include "time_format.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>

namespace velstrom::devcloud {

namespace {
// fromRow() reads these columns by position and put() binds its values in the same order, so a
// change here must be made in all three places, including the count of question marks.
const QString kColumns = QStringLiteral("bucket, name, file_id, size, content_type, md5, metadata, download_tokens, "
                                        "generation, metageneration, created_us, updated_us");

StoredObject fromRow(const QSqlQuery &query)
{
    StoredObject object;
    object.bucket = query.value(0).toString();
    object.name = query.value(1).toString();
    object.fileId = query.value(2).toString();
    object.size = query.value(3).toLongLong();
    object.contentType = query.value(4).toString();
    object.md5 = query.value(5).toString();
    // Text that does not parse as a JSON object gives an empty one.
    object.extra = QJsonDocument::fromJson(query.value(6).toByteArray()).object();
    object.downloadTokens = query.value(7).toString();
    object.generation = query.value(8).toLongLong();
    object.metageneration = query.value(9).toLongLong();
    object.createdUs = query.value(10).toLongLong();
    object.updatedUs = query.value(11).toLongLong();
    return object;
}
} // namespace

ObjectStore::ObjectStore(Database &db)
    : m_db(db)
{
}

QString ObjectStore::newFileId()
{
    // Id128 prints 32 hex digits without braces or dashes, so the id works as a plain file name.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QString ObjectStore::filePath(const QString &fileId) const
{
    return QDir(m_db.objectsDir()).filePath(fileId);
}

std::optional<StoredObject> ObjectStore::get(const QString &bucket, const QString &name) const
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM objects WHERE bucket = ? AND name = ?"));
    query.addBindValue(bucket);
    query.addBindValue(name);
    // A failed query and a missing row look the same to the caller.
    if (!query.exec() || !query.next())
        return std::nullopt;
    return fromRow(query);
}

bool ObjectStore::put(const StoredObject &object)
{
    // Must be read before the REPLACE, which discards the old row and with it the only record of
    // its file id.
    const auto previous = get(object.bucket, object.name);
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO objects (") + kColumns
        + QStringLiteral(") VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    query.addBindValue(object.bucket);
    query.addBindValue(object.name);
    query.addBindValue(object.fileId);
    query.addBindValue(object.size);
    query.addBindValue(object.contentType);
    query.addBindValue(object.md5);
    query.addBindValue(QString::fromUtf8(QJsonDocument(object.extra).toJson(QJsonDocument::Compact)));
    query.addBindValue(object.downloadTokens);
    query.addBindValue(object.generation);
    query.addBindValue(object.metageneration);
    query.addBindValue(object.createdUs);
    query.addBindValue(object.updatedUs);
    if (!query.exec())
        return false;
    // A metadata-only update keeps the same file id, and deleting then would destroy the live
    // bytes.
    if (previous && previous->fileId != object.fileId)
        QFile::remove(filePath(previous->fileId));
    return true;
}

bool ObjectStore::remove(const QString &bucket, const QString &name)
{
    const auto object = get(bucket, name);
    // An unknown object gives false, so removeWithPrefix() counts only rows that were really
    // deleted.
    if (!object)
        return false;
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("DELETE FROM objects WHERE bucket = ? AND name = ?"));
    query.addBindValue(bucket);
    query.addBindValue(name);
    if (!query.exec())
        return false;
    QFile::remove(filePath(object->fileId));
    return true;
}

int ObjectStore::removeWithPrefix(const QString &prefix)
{
    QSqlQuery query(m_db.sql());
    // substr() compares literally, where LIKE would treat "_" and "%" in a name as wildcards:
    // prefix "a_b/" does not match "axb/1".
    query.prepare(QStringLiteral("SELECT bucket, name FROM objects WHERE substr(name, 1, ?) = ?"));
    query.addBindValue(prefix.size());
    query.addBindValue(prefix);
    // The keys are collected first so that the deletes do not change the table while the SELECT is
    // still stepping through it.
    QList<QPair<QString, QString>> keys;
    if (query.exec()) {
        while (query.next())
            keys.append({query.value(0).toString(), query.value(1).toString()});
    }
    int removed = 0;
    for (const auto &[bucket, name] : keys)
        removed += remove(bucket, name) ? 1 : 0;
    return removed;
}

QJsonObject ObjectStore::metadataJson(const StoredObject &object) const
{
    // Only the last path part is offered as the download name: "a/b/c.txt" gives "c.txt".
    const QString baseName = object.name.section(u'/', -1);
    // 64-bit numbers are sent as strings because a JSON number may lose digits beyond 2^53. Times
    // are cut to whole milliseconds by integer division: 1234567 us becomes 1234000.
    QJsonObject json {{QStringLiteral("name"), object.name}, {QStringLiteral("bucket"), object.bucket},
        {QStringLiteral("generation"), QString::number(object.generation)},
        {QStringLiteral("metageneration"), QString::number(object.metageneration)},
        {QStringLiteral("contentType"), object.contentType},
        {QStringLiteral("timeCreated"), formatRfc3339Micros(object.createdUs / 1000 * 1000, 0)},
        {QStringLiteral("updated"), formatRfc3339Micros(object.updatedUs / 1000 * 1000, 0)},
        {QStringLiteral("storageClass"), QStringLiteral("STANDARD")},
        {QStringLiteral("size"), QString::number(object.size)}, {QStringLiteral("md5Hash"), object.md5},
        {QStringLiteral("contentEncoding"), QStringLiteral("identity")},
        {QStringLiteral("contentDisposition"),
            QStringLiteral("inline; filename*=utf-8''") + QString::fromLatin1(QUrl::toPercentEncoding(baseName))},
        {QStringLiteral("downloadTokens"), object.downloadTokens}};
    // Runs last so that stored values win over the defaults above, for example a custom
    // contentDisposition over the inline one.
    for (auto it = object.extra.begin(); it != object.extra.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

} // namespace velstrom::devcloud
