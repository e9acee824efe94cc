#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velstrom::devcloud {

class Database;

struct StoredObject {
    QString bucket;
    QString name;
    QString fileId; // the file's name in the objects folder; never built from `name`
    qint64 size = 0;
    QString contentType;
    QString md5; // base64
    QJsonObject extra; // "metadata" (custom), cacheControl, contentDisposition, ...
    QString downloadTokens; // comma-separated
    qint64 generation = 0;
    qint64 metageneration = 1;
    qint64 createdUs = 0;
    qint64 updatedUs = 0;
};

// Object rows in SQLite and their bytes as files named by generated ids.
class ObjectStore {
public:
    explicit ObjectStore(Database &db);

    static QString newFileId();
    QString filePath(const QString &fileId) const;

    std::optional<StoredObject> get(const QString &bucket, const QString &name) const;
    // Stores the row; the file of a replaced object is removed.
    bool put(const StoredObject &object);
    bool remove(const QString &bucket, const QString &name);
    // Every object whose name starts with `prefix` (for account clean-up).
    int removeWithPrefix(const QString &prefix);

    QJsonObject metadataJson(const StoredObject &object) const;

private:
    Database &m_db;
};

} // namespace velstrom::devcloud
