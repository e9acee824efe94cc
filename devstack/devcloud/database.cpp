/*
 * Keeps the development cloud's state in one data folder: a SQLite file for rows, an `objects`
 * folder, a `spool` folder and a hex-encoded signing key. `open` has to succeed before the
 * connection or the key is used; it makes the folders, empties the spool, opens the database,
 * creates the tables and then loads or makes the key. A failed folder, database, schema or key
 * step ends it with a message for the caller. `reset` empties the tables and the objects folder
 * while the connection stays open, and `Transaction` scopes a unit of work on a connection.
 */
#include "database.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace velstrom::devcloud {

namespace {
// IF NOT EXISTS lets these run at each open. It also leaves an existing table as it is, so a
// column added here does not reach a data file made earlier.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS users ("
    " uid TEXT PRIMARY KEY, email TEXT UNIQUE, password_hash BLOB, password_salt BLOB, password_iterations INTEGER,"
    " display_name TEXT, photo_url TEXT, disabled INTEGER NOT NULL DEFAULT 0, email_verified INTEGER NOT NULL DEFAULT "
    "0,"
    " created_at INTEGER NOT NULL, last_login_at INTEGER, password_updated_at INTEGER, valid_since INTEGER NOT NULL "
    "DEFAULT 0,"
    " custom_auth INTEGER NOT NULL DEFAULT 0, totp_secret TEXT, mfa_enrollment_id TEXT, mfa_display_name TEXT, "
    "mfa_enrolled_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS federated_ids (provider_id TEXT NOT NULL, federated_id TEXT NOT NULL, uid TEXT NOT "
    "NULL,"
    " email TEXT, display_name TEXT, photo_url TEXT, PRIMARY KEY (provider_id, federated_id))",
    "CREATE TABLE IF NOT EXISTS refresh_tokens (token_hash BLOB PRIMARY KEY, uid TEXT NOT NULL, created_at INTEGER NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS mfa_pending (credential_hash BLOB PRIMARY KEY, uid TEXT NOT NULL, expires_at INTEGER "
    "NOT NULL)",
    "CREATE TABLE IF NOT EXISTS documents (path TEXT PRIMARY KEY, parent TEXT NOT NULL, collection TEXT NOT NULL,"
    " fields TEXT NOT NULL, create_us INTEGER NOT NULL, update_us INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS documents_by_collection ON documents (parent, collection)",
    "CREATE TABLE IF NOT EXISTS objects (bucket TEXT NOT NULL, name TEXT NOT NULL, file_id TEXT NOT NULL, size INTEGER "
    "NOT NULL,"
    " content_type TEXT, md5 TEXT, metadata TEXT, download_tokens TEXT, generation INTEGER NOT NULL, metageneration "
    "INTEGER NOT NULL,"
    " created_us INTEGER NOT NULL, updated_us INTEGER NOT NULL, PRIMARY KEY (bucket, name))",
    "CREATE TABLE IF NOT EXISTS uploads (upload_id TEXT PRIMARY KEY, bucket TEXT NOT NULL, name TEXT NOT NULL, uid "
    "TEXT NOT NULL,"
    " metadata TEXT, file_id TEXT NOT NULL, received INTEGER NOT NULL, declared INTEGER)",
    "CREATE TABLE IF NOT EXISTS feedback (id INTEGER PRIMARY KEY AUTOINCREMENT, created_at TEXT NOT NULL, title TEXT "
    "NOT NULL,"
    " body TEXT NOT NULL, email TEXT, type TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'new', votes INTEGER NOT NULL "
    "DEFAULT 0)",
};
// Has to name each table in kSchema: one left out would keep its rows through reset().
const char *const kTables[]
    = {"users", "federated_ids", "refresh_tokens", "mfa_pending", "documents", "objects", "uploads", "feedback"};
} // namespace

// The UUID gives each instance its own entry in Qt's connection registry, where adding a name
// already in use replaces the earlier connection.
Database::Database(QString dataDir)
    : m_dataDir(std::move(dataDir))
    , m_connectionName(QStringLiteral("devcloud-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Database::~Database()
{
    m_db.close();
    // The handle must be dropped before removeDatabase, which expects no QSqlDatabase object to
    // refer to the name any more.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString Database::objectsDir() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("objects"));
}

QString Database::spoolDir() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("spool"));
}

bool Database::open(QString *error)
{
    QDir dir;
    if (!dir.mkpath(m_dataDir) || !dir.mkpath(objectsDir()) || !dir.mkpath(spoolDir())) {
        *error = QStringLiteral("cannot create the data folder %1").arg(m_dataDir);
        return false;
    }
    // Uploads a previous run left half-read are of no use.
    QDir spool(spoolDir());
    for (const QString &name : spool.entryList(QDir::Files))
        spool.remove(name);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(QDir(m_dataDir).filePath(QStringLiteral("devcloud.sqlite")));
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    QSqlQuery pragma(m_db);
    // With WAL, synchronous=NORMAL syncs less often than FULL; a power cut may lose the latest
    // commits but leaves the file consistent.
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (!createSchema()) {
        *error = QStringLiteral("cannot create the schema: ") + m_db.lastError().text();
        return false;
    }
    return loadOrCreateKey(error);
}

bool Database::createSchema()
{
    for (const char *statement : kSchema) {
        QSqlQuery query(m_db);
        if (!query.exec(QString::fromLatin1(statement)))
            return false;
    }
    return true;
}

bool Database::loadOrCreateKey(QString *error)
{
    QFile file(QDir(m_dataDir).filePath(QStringLiteral("signing.key")));
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the signing key");
            return false;
        }
        // 64 hex digits decode to 32 bytes and are accepted. A shorter key, say 40 digits giving
        // 20 bytes, falls through and is replaced by a new one.
        m_signingKey = QByteArray::fromHex(file.readAll().trimmed());
        if (m_signingKey.size() >= 32)
            return true;
        // The same QFile is opened again for writing below, and QFile refuses to open while it is
        // still open.
        file.close();
    }
    QByteArray key(32, Qt::Uninitialized);
    // generate() fills whole 32-bit words, so the key length has to stay a multiple of 4; 32 bytes
    // are 8 words.
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32 *>(key.data()), reinterpret_cast<quint32 *>(key.data() + key.size()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write the signing key");
        return false;
    }
    // Narrowed to the owner before the write, so the key is not in the file while it still has its
    // default permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(key.toHex());
    m_signingKey = key;
    return true;
}

bool Database::reset()
{
    for (const char *table : kTables) {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table)))
            return false;
    }
    QDir objects(objectsDir());
    objects.removeRecursively();
    QDir().mkpath(objectsDir());
    return true;
}

// m_open records whether the begin worked. If it failed, neither commit() nor the destructor
// touches the connection, so a transaction someone else began there is not rolled back.
Transaction::Transaction(QSqlDatabase &db)
    : m_db(db)
    , m_open(db.transaction())
{
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

bool Transaction::commit()
{
    if (!m_open)
        return false;
    // Cleared first, so a second commit() returns false and the destructor does not roll back.
    m_open = false;
    return m_db.commit();
}

} // namespace velstrom::devcloud
