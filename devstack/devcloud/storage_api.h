#pragma once

#include "http_types.h"
#include "object_store.h"

#include <QJsonObject>

namespace velstrom::devcloud {

class Database;
class TokenService;

// Cloud Storage for Firebase v0: media, multipart and resumable uploads,
// metadata get and update, download (auth or download token) and delete.
class StorageApi {
public:
    StorageApi(Database &db, ObjectStore &objects, TokenService &tokens, qint64 maxObjectBytes);

    HttpServerResponse handle(const QStringList &segments, const HttpServerRequest &request);

    // Body bytes accepted for a request head (uploads may carry a little
    // multipart framing around the object).
    qint64 bodyLimit() const { return m_maxObjectBytes + 64 * 1024; }
    HttpServerResponse tooLarge() const;

    static HttpServerResponse error(int code, const QString &message);

private:
    HttpServerResponse upload(const QString &bucket, const QString &uid, const HttpServerRequest &request);
    HttpServerResponse resumable(const QString &bucket, const QString &uid, const HttpServerRequest &request);
    // Moves `length` bytes at `offset` of the body into a new object file.
    HttpServerResponse store(const QString &bucket, const QString &name, const QJsonObject &metadata,
        QString contentType, const HttpServerRequest &request, qint64 offset, qint64 length);
    HttpServerResponse storeFile(const QString &bucket, const QString &name, const QJsonObject &metadata,
        const QString &contentType, const QString &fileId, qint64 size, const QString &md5);

    Database &m_db;
    ObjectStore &m_objects;
    TokenService &m_tokens;
    qint64 m_maxObjectBytes;
};

} // namespace velstrom::devcloud
