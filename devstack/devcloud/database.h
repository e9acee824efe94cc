#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace velstrom::devcloud {

// The SQLite file of one data folder, with the schema every service uses.
class Database {
public:
    explicit Database(QString dataDir);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool open(QString *error);
    QSqlDatabase &sql() { return m_db; }
    QString dataDir() const { return m_dataDir; }
    QString objectsDir() const;
    QString spoolDir() const;

    // The HMAC key that signs every token of this data folder; made on first use.
    QByteArray signingKey() const { return m_signingKey; }

    // Removes every row and stored object (the signing key stays).
    bool reset();

private:
    bool createSchema();
    bool loadOrCreateKey(QString *error);

    QString m_dataDir;
    QString m_connectionName;
    QSqlDatabase m_db;
    QByteArray m_signingKey;
};

// RAII transaction: rolls back unless committed.
class Transaction {
public:
    explicit Transaction(QSqlDatabase &db);
    ~Transaction();
    bool commit();

private:
    QSqlDatabase &m_db;
    bool m_open = false;
};

} // namespace velstrom::devcloud
