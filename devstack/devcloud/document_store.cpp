/*
 * Keeps documents as rows of one SQLite table, keyed by relative path, with the fields held as
 * JSON text. Writing derives the parent and collection columns from the path, and the collection
 * listings filter on those columns, so rows should be written through put. The store hands out
 * increasing timestamps but saves whatever times a document carries. Failed reads look like a
 * missing document or an empty list, while writes report failure through their result.
 */
#include "document_store.h"

#include "database.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QVariant>

namespace velstrom::devcloud {

namespace {
// Columns are read by position, so each SELECT must list path, fields, create_us and update_us in
// that order, and the query must already stand on a row.
StoredDocument fromRow(const QSqlQuery &query)
{
    StoredDocument document;
    document.path = query.value(0).toString();
    document.fields = QJsonDocument::fromJson(query.value(1).toByteArray()).object();
    document.createUs = query.value(2).toLongLong();
    document.updateUs = query.value(3).toLongLong();
    return document;
}
} // namespace

DocumentStore::DocumentStore(Database &db)
    : m_db(db)
{
}

qint64 DocumentStore::nextTimeUs()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    // The clock only has millisecond steps, so two calls within one would tie. If both see 5000,
    // the first returns 5000 and the second 5001. The same rule keeps times rising when the clock
    // is set back, but only for the life of this object.
    m_lastUs = qMax(now, m_lastUs + 1);
    return m_lastUs;
}

// The limit counts UTF-8 bytes, not characters. Names that both start and end with "__" are
// refused, while "__a" is allowed.
bool DocumentStore::validSegment(const QString &segment)
{
    return !segment.isEmpty() && segment != QStringLiteral(".") && segment != QStringLiteral("..")
        && !segment.contains(u'/') && !segment.contains(QChar(0)) && segment.toUtf8().size() <= 1500
        && !(segment.startsWith(QStringLiteral("__")) && segment.endsWith(QStringLiteral("__")));
}

bool DocumentStore::splitDocumentPath(const QString &path, QString *parent, QString *collection)
{
    // Collections and documents alternate, so a document path has an even number of segments.
    // "users/u1/devices/d1" gives parent "users/u1" and collection "devices"; "users/u1" has an
    // empty parent. The outputs are written only on success.
    const QStringList segments = path.split(u'/');
    if (segments.size() < 2 || segments.size() % 2 != 0)
        return false;
    for (const QString &segment : segments) {
        if (!validSegment(segment))
            return false;
    }
    *parent = segments.mid(0, segments.size() - 2).join(u'/');
    *collection = segments.at(segments.size() - 2);
    return true;
}

std::optional<StoredDocument> DocumentStore::get(const QString &path) const
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("SELECT path, fields, create_us, update_us FROM documents WHERE path = ?"));
    query.addBindValue(path);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return fromRow(query);
}

bool DocumentStore::put(const StoredDocument &document)
{
    QString parent;
    QString collection;
    if (!splitDocumentPath(document.path, &parent, &collection))
        return false;
    QSqlQuery query(m_db.sql());
    // REPLACE swaps the whole row, so the caller must carry over createUs and any fields to keep.
    // COALESCE stores a root parent as '' even when the string is null, which Qt binds as SQL
    // NULL.
    query.prepare(
        QStringLiteral("INSERT OR REPLACE INTO documents (path, parent, collection, fields, create_us, update_us)"
                       " VALUES (?, COALESCE(?, ''), ?, ?, ?, ?)"));
    query.addBindValue(document.path);
    query.addBindValue(parent);
    query.addBindValue(collection);
    query.addBindValue(QString::fromUtf8(QJsonDocument(document.fields).toJson(QJsonDocument::Compact)));
    query.addBindValue(document.createUs);
    query.addBindValue(document.updateUs);
    return query.exec();
}

// True means that the statement ran, so removing an absent document also succeeds. Documents
// nested below the path stay.
bool DocumentStore::remove(const QString &path)
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("DELETE FROM documents WHERE path = ?"));
    query.addBindValue(path);
    return query.exec();
}

QList<StoredDocument> DocumentStore::list(const QString &parent, const QString &collectionId, bool allDescendants) const
{
    QSqlQuery query(m_db.sql());
    if (allDescendants) {
        // The prefix is compared with substr because LIKE would treat "_" and "%" in ids as
        // wildcards. For parent "users/u1" the first 9 characters must be "users/u1/", which keeps
        // "users/u10" out. An empty parent matches at every depth.
        query.prepare(
            QStringLiteral("SELECT path, fields, create_us, update_us FROM documents WHERE collection = ?"
                           " AND (COALESCE(?, '') = '' OR parent = ? OR substr(parent, 1, ?) = ?) ORDER BY path"));
        query.addBindValue(collectionId);
        query.addBindValue(parent);
        query.addBindValue(parent);
        query.addBindValue(parent.size() + 1);
        query.addBindValue(parent + u'/');
    } else {
        query.prepare(QStringLiteral(
            "SELECT path, fields, create_us, update_us FROM documents WHERE parent = COALESCE(?, '') AND collection = ?"
            " ORDER BY path"));
        query.addBindValue(parent);
        query.addBindValue(collectionId);
    }
    QList<StoredDocument> documents;
    if (query.exec()) {
        while (query.next())
            documents.append(fromRow(query));
    }
    return documents;
}

// Returns documents at any depth below the prefix. The added slash leaves out the document at the
// prefix itself.
QList<StoredDocument> DocumentStore::listUnder(const QString &prefix) const
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral(
        "SELECT path, fields, create_us, update_us FROM documents WHERE substr(path, 1, ?) = ? ORDER BY path"));
    query.addBindValue(prefix.size() + 1);
    query.addBindValue(prefix + u'/');
    QList<StoredDocument> documents;
    if (query.exec()) {
        while (query.next())
            documents.append(fromRow(query));
    }
    return documents;
}

} // namespace velstrom::devcloud
