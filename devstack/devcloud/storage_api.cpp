/*
 * Serves the object routes of a storage service: upload, download, metadata read and update, and
 * delete. A request enters at handle, which checks the path and the caller's token, answers
 * requests on a single object itself and passes POSTs on the collection to upload or resumable.
 * Whole uploads go through store, which copies the body into a file, while resumable ones append
 * chunks to a file across requests and keep their progress in the uploads table. Both paths end in
 * storeFile, which records a file that is already complete.
 */
#include "storage_api.h"

#include "database.h"
#include "multipart_body.h"
#include "security_rules.h"
#include "token_service.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <memory>

namespace velstrom::devcloud {

namespace {
const QStringList kMetadataKeys = {QStringLiteral("cacheControl"), QStringLiteral("contentDisposition"),
    QStringLiteral("contentEncoding"), QStringLiteral("contentLanguage")};

// A non-empty bodyFile means the body is in a file, otherwise it is in memory. Each call returns a
// new device at position 0 that the caller owns, so upload can parse the body and store can read
// it again. The result is null when the file cannot be opened.
std::unique_ptr<QIODevice> openBody(const HttpServerRequest &request)
{
    if (request.bodyFile.isEmpty()) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(request.body);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
    auto file = std::make_unique<QFile>(request.bodyFile);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

// Builds the extra map of a new object from client metadata. The known keys count only when they
// hold strings. Custom entries become text, so 5 is kept as "5" and true as "true"; null entries
// are dropped, and if none remain the nested metadata key is left out.
QJsonObject extraFrom(const QJsonObject &metadata)
{
    QJsonObject extra;
    for (const QString &key : kMetadataKeys) {
        if (metadata.value(key).isString())
            extra.insert(key, metadata.value(key));
    }
    QJsonObject custom;
    const QJsonObject given = metadata.value(QStringLiteral("metadata")).toObject();
    for (auto it = given.begin(); it != given.end(); ++it) {
        if (!it.value().isNull())
            custom.insert(it.key(), it.value().isString() ? it.value() : QJsonValue(it.value().toVariant().toString()));
    }
    if (!custom.isEmpty())
        extra.insert(QStringLiteral("metadata"), custom);
    return extra;
}

qint64 nowUs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}
} // namespace

StorageApi::StorageApi(Database &db, ObjectStore &objects, TokenService &tokens, qint64 maxObjectBytes)
    : m_db(db)
    , m_objects(objects)
    , m_tokens(tokens)
    , m_maxObjectBytes(maxObjectBytes)
{
}

HttpServerResponse StorageApi::error(int code, const QString &message)
{
    return HttpServerResponse::json(code,
        {{QStringLiteral("error"),
            QJsonObject {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}});
}

HttpServerResponse StorageApi::tooLarge() const
{
    // Production enforces size limits in the storage rules, so an oversized
    // upload is refused like any other rule violation.
    return error(403, QStringLiteral("Permission denied. Objects may be at most %1 bytes.").arg(m_maxObjectBytes));
}

// Checks run in a fixed order: path, credentials, object name, access, then existence. A caller
// without access therefore gets 403 whether or not the object exists.
HttpServerResponse StorageApi::handle(const QStringList &segments, const HttpServerRequest &request)
{
    // v0 / b / {bucket} / o [/ {name}]
    if (segments.size() < 4 || segments.at(0) != QStringLiteral("v0") || segments.at(1) != QStringLiteral("b")
        || segments.at(3) != QStringLiteral("o"))
        return error(404, QStringLiteral("Not Found."));
    const QString bucket = segments.at(2);
    const TokenService::Verified caller = m_tokens.verifyAuthorization(request.header("Authorization"));
    // A request with no credentials goes on with an empty uid and is left to the access rules,
    // while one whose credentials fail verification stops here with 401.
    if (caller.failure != TokenService::Failure::None && caller.failure != TokenService::Failure::Missing)
        return error(401, QStringLiteral("Invalid Credentials"));
    const QString uid = caller.uid;

    if (segments.size() == 4) {
        if (request.method != "POST")
            return error(400, QStringLiteral("Listing objects is not supported by the development cloud."));
        if (request.hasQueryItem(QStringLiteral("upload_id")))
            return resumable(bucket, uid, request);
        return upload(bucket, uid, request);
    }
    // An object name can span several segments, so everything from index 4 on is joined again: v0,
    // b, x, o, a, b.png gives a/b.png.
    const QString name = segments.mid(4).join(u'/');
    if (!SecurityRules::validObjectName(name))
        return error(400, QStringLiteral("Invalid object name."));
    const auto object = m_objects.get(bucket, name);

    if (request.method == "GET") {
        // A matching download token is enough for reading and skips the security rules.
        // downloadTokens is a comma-separated list, and an empty token is ruled out first because
        // splitting an empty list yields one empty string, which would match it.
        const QString token = request.queryValue(QStringLiteral("token"));
        const bool tokenOk = object && !token.isEmpty() && object->downloadTokens.split(u',').contains(token);
        if (!tokenOk
            && !SecurityRules::canReadObject(
                uid, name, object ? object->extra.value(QStringLiteral("metadata")).toObject() : QJsonObject {}))
            return error(403, QStringLiteral("Permission denied."));
        if (!object)
            return error(404, QStringLiteral("Not Found.  Could not get object"));
        if (request.queryValue(QStringLiteral("alt")) != QStringLiteral("media"))
            return HttpServerResponse::json(200, m_objects.metadataJson(*object));
        HttpServerResponse response;
        response.filePath = m_objects.filePath(object->fileId);
        response.contentType = object->contentType.toUtf8();
        return response;
    }
    // Everything past the GET branch needs write access and an existing object, so even an
    // unsupported method is answered with 403 or 404 before the final 405 is reached.
    if (!SecurityRules::canWriteObject(uid, name))
        return error(403, QStringLiteral("Permission denied."));
    if (!object)
        return error(404, QStringLiteral("Not Found.  Could not delete object"));
    if (request.method == "DELETE") {
        m_objects.remove(bucket, name);
        return HttpServerResponse::empty(204);
    }
    if (request.method == "PATCH") {
        QJsonParseError parseError {};
        const QJsonDocument doc = QJsonDocument::fromJson(request.readBody(1 << 20), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return error(400, QStringLiteral("Invalid JSON metadata."));
        // Starting from a copy carries over what a patch does not touch, such as size, MD5, file
        // and generation. A metadata change raises metageneration and leaves generation alone.
        StoredObject updated = *object;
        const QJsonObject patch = doc.object();
        if (patch.value(QStringLiteral("contentType")).isString())
            updated.contentType = patch.value(QStringLiteral("contentType")).toString();
        for (const QString &key : kMetadataKeys) {
            if (patch.contains(key) && patch.value(key).isNull())
                updated.extra.remove(key);
            else if (patch.contains(key))
                updated.extra.insert(key, patch.value(key).toString());
        }
        // Custom entries are merged, not replaced as a whole. With a and b stored, a patch of
        // {"a":null,"c":"3"} leaves b and c.
        QJsonObject custom = updated.extra.value(QStringLiteral("metadata")).toObject();
        const QJsonObject given = patch.value(QStringLiteral("metadata")).toObject();
        for (auto it = given.begin(); it != given.end(); ++it) {
            if (it.value().isNull())
                custom.remove(it.key());
            else
                custom.insert(it.key(), it.value().toString());
        }
        updated.extra.insert(QStringLiteral("metadata"), custom);
        updated.metageneration += 1;
        updated.updatedUs = nowUs();
        if (!m_objects.put(updated))
            return error(500, QStringLiteral("Could not update the metadata."));
        return HttpServerResponse::json(200, m_objects.metadataJson(updated));
    }
    return error(405, QStringLiteral("Method not allowed."));
}

// Handles uploads that arrive whole in one request and passes the start of a resumable one on. For
// a raw or unnamed protocol the entire body is the object. For multipart, offset and length mark
// the data part inside the body, so the framing is neither stored nor counted against the size
// limit.
HttpServerResponse StorageApi::upload(const QString &bucket, const QString &uid, const HttpServerRequest &request)
{
    const QByteArray protocol = request.header("X-Goog-Upload-Protocol").toLower();
    QString name = request.queryValue(QStringLiteral("name"));
    if (protocol == "resumable")
        return resumable(bucket, uid, request);

    QJsonObject metadata;
    QString contentType = QString::fromUtf8(request.header("Content-Type"));
    qint64 offset = 0;
    qint64 length = request.bodySize;
    if (protocol == "multipart") {
        auto device = openBody(request);
        MultipartBody parsed;
        if (!device || !parseMultipartRelated(request.header("Content-Type"), device.get(), &parsed))
            return error(400, QStringLiteral("Malformed multipart body."));
        QJsonParseError parseError {};
        const QJsonDocument doc = QJsonDocument::fromJson(parsed.metadata, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return error(400, QStringLiteral("Invalid JSON metadata."));
        metadata = doc.object();
        if (name.isEmpty())
            name = metadata.value(QStringLiteral("name")).toString();
        // The type in the JSON part comes first, then the data part's own type, and an empty
        // result becomes application/octet-stream below.
        contentType = metadata.value(QStringLiteral("contentType")).toString(QString::fromUtf8(parsed.dataContentType));
        offset = parsed.dataOffset;
        length = parsed.dataLength;
    } else if (!protocol.isEmpty() && protocol != "raw") {
        return error(400, QStringLiteral("Unsupported upload protocol."));
    }
    if (!SecurityRules::validObjectName(name))
        return error(400, QStringLiteral("Invalid object name."));
    if (!SecurityRules::canWriteObject(uid, name))
        return error(403, QStringLiteral("Permission denied."));
    if (length > m_maxObjectBytes)
        return tooLarge();
    if (contentType.isEmpty())
        contentType = QStringLiteral("application/octet-stream");
    return store(bucket, name, metadata, contentType, request, offset, length);
}

// Copies one range of the body into a new file and hashes it on the way, so one pass over the data
// is enough. The caller must already have checked name, access and size, since nothing here does.
HttpServerResponse StorageApi::store(const QString &bucket, const QString &name, const QJsonObject &metadata,
    QString contentType, const HttpServerRequest &request, qint64 offset, qint64 length)
{
    auto device = openBody(request);
    if (!device || !device->seek(offset))
        return error(500, QStringLiteral("Could not read the upload."));
    const QString fileId = ObjectStore::newFileId();
    QFile out(m_objects.filePath(fileId));
    if (!out.open(QIODevice::WriteOnly))
        return error(500, QStringLiteral("Could not store the object."));
    QCryptographicHash md5(QCryptographicHash::Md5);
    // A read may return less than was asked for, so left counts what has actually arrived. With
    // full reads, a length of 600000 goes down to 337856, 75712 and then 0; a value above 0 after
    // the loop means the body ended early.
    qint64 left = length;
    while (left > 0) {
        const QByteArray chunk = device->read(qMin<qint64>(left, 256 * 1024));
        if (chunk.isEmpty())
            break;
        md5.addData(chunk);
        out.write(chunk);
        left -= chunk.size();
    }
    out.close();
    if (left != 0) {
        QFile::remove(out.fileName());
        return error(400, QStringLiteral("Truncated upload."));
    }
    return storeFile(bucket, name, metadata, contentType, fileId, length, QString::fromLatin1(md5.result().toBase64()));
}

// Shared last step of store and resumable. The file behind fileId must already be complete, and
// this method takes charge of it: if the record cannot be written, the file is deleted so that it
// is not left without a record.
HttpServerResponse StorageApi::storeFile(const QString &bucket, const QString &name, const QJsonObject &metadata,
    const QString &contentType, const QString &fileId, qint64 size, const QString &md5)
{
    StoredObject object;
    object.bucket = bucket;
    object.name = name;
    object.fileId = fileId;
    object.size = size;
    object.contentType = contentType;
    object.md5 = md5;
    object.extra = extraFrom(metadata);
    object.downloadTokens = QUuid::createUuid().toString(QUuid::WithoutBraces);
    object.generation = nowUs();
    object.createdUs = object.generation;
    object.updatedUs = object.generation;
    if (!m_objects.put(object)) {
        QFile::remove(m_objects.filePath(fileId));
        return error(500, QStringLiteral("Could not store the object."));
    }
    return HttpServerResponse::json(200, m_objects.metadataJson(object));
}

// Runs one step of an upload that is spread over several requests. Without upload_id it starts
// one, adding an uploads row and a file for the chunks. With it, the row supplies the name,
// metadata, file and byte count, and the command selects query, cancel, upload or finalize.
// Progress lives in the table and the file, not in this object, so each request picks up from
// there.
HttpServerResponse StorageApi::resumable(const QString &bucket, const QString &uid, const HttpServerRequest &request)
{
    const QString command = QString::fromUtf8(request.header("X-Goog-Upload-Command")).toLower();
    const QString uploadId = request.queryValue(QStringLiteral("upload_id"));
    if (uploadId.isEmpty()) {
        if (!command.contains(QStringLiteral("start")))
            return error(400, QStringLiteral("A resumable upload begins with the start command."));
        QJsonObject metadata = QJsonDocument::fromJson(request.readBody(1 << 20)).object();
        QString name = request.queryValue(QStringLiteral("name"));
        if (name.isEmpty())
            name = metadata.value(QStringLiteral("name")).toString();
        if (!SecurityRules::validObjectName(name))
            return error(400, QStringLiteral("Invalid object name."));
        if (!SecurityRules::canWriteObject(uid, name))
            return error(403, QStringLiteral("Permission denied."));
        // ok stays false when the length header is missing or not a number. The early size check
        // is then skipped, NULL is stored as declared, and the limit is applied as chunks arrive.
        bool ok = false;
        const qint64 declared = request.header("X-Goog-Upload-Header-Content-Length").toLongLong(&ok);
        if (ok && declared > m_maxObjectBytes)
            return tooLarge();
        // The header's type is folded into the metadata so that it is saved with the row and still
        // known at finalize.
        if (!metadata.contains(QStringLiteral("contentType")) && request.hasHeader("X-Goog-Upload-Header-Content-Type"))
            metadata.insert(
                QStringLiteral("contentType"), QString::fromUtf8(request.header("X-Goog-Upload-Header-Content-Type")));
        const QString id = QUuid::createUuid().toString(QUuid::Id128);
        const QString fileId = ObjectStore::newFileId();
        QFile(m_objects.filePath(fileId)).open(QIODevice::WriteOnly);
        QSqlQuery query(m_db.sql());
        query.prepare(QStringLiteral("INSERT INTO uploads (upload_id, bucket, name, uid, metadata, file_id, received, "
                                     "declared) VALUES (?,?,?,?,?,?,0,?)"));
        query.addBindValue(id);
        query.addBindValue(bucket);
        query.addBindValue(name);
        query.addBindValue(uid);
        query.addBindValue(QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact)));
        query.addBindValue(fileId);
        query.addBindValue(ok ? QVariant(declared) : QVariant(QMetaType::fromType<qint64>()));
        if (!query.exec())
            return error(500, QStringLiteral("Could not start the upload."));
        HttpServerResponse response = HttpServerResponse::empty(200);
        const QByteArray host = request.header("Host");
        // The URL is built from the Host header the client sent, so it leads back to the address
        // the client used. The name is percent-encoded because it may hold reserved characters:
        // a/b becomes a%2Fb.
        const QByteArray url = "http://" + host + request.rawPath + "?name=" + QUrl::toPercentEncoding(name)
            + "&upload_id=" + id.toLatin1() + "&upload_protocol=resumable";
        response.headers = {{"X-Goog-Upload-URL", url}, {"X-Goog-Upload-Status", "active"},
            {"X-Goog-Upload-Chunk-Granularity", "262144"}};
        return response;
    }

    QSqlQuery query(m_db.sql());
    query.prepare(
        QStringLiteral("SELECT bucket, name, uid, metadata, file_id, received FROM uploads WHERE upload_id = ?"));
    query.addBindValue(uploadId);
    if (!query.exec() || !query.next() || query.value(0).toString() != bucket)
        return error(404, QStringLiteral("Upload not found."));
    // The write rule was applied when the upload started; later steps require the same uid
    // instead.
    if (query.value(2).toString() != uid)
        return error(403, QStringLiteral("Permission denied."));
    const QString name = query.value(1).toString();
    const QJsonObject metadata = QJsonDocument::fromJson(query.value(3).toByteArray()).object();
    const QString fileId = query.value(4).toString();
    qint64 received = query.value(5).toLongLong();
    // Ends an upload by deleting its row, so the id is no longer known. The argument is evaluated
    // before the call, so the work behind the response is done before the row goes. The file is
    // not touched here, which is why cancel and the size limit remove it themselves.
    const auto finish = [&](const HttpServerResponse &response) {
        QSqlQuery done(m_db.sql());
        done.prepare(QStringLiteral("DELETE FROM uploads WHERE upload_id = ?"));
        done.addBindValue(uploadId);
        done.exec();
        return response;
    };
    if (command == QStringLiteral("query")) {
        HttpServerResponse response = HttpServerResponse::empty(200);
        response.headers
            = {{"X-Goog-Upload-Status", "active"}, {"X-Goog-Upload-Size-Received", QByteArray::number(received)}};
        return response;
    }
    if (command == QStringLiteral("cancel")) {
        QFile::remove(m_objects.filePath(fileId));
        return finish(HttpServerResponse::empty(200));
    }
    // Commands can be combined, as in "upload, finalize", hence contains and not equality. The
    // chunk is then stored here and control runs on to the finalize part with the new count.
    if (command.contains(QStringLiteral("upload"))) {
        // Chunks must join up without gaps or overlap. If 262144 bytes are recorded, a chunk sent
        // again with offset 0 is refused, and the client can ask for the right offset with query.
        // A missing header reads as 0, which fits only while nothing has been received.
        if (request.header("X-Goog-Upload-Offset").toLongLong() != received)
            return error(400, QStringLiteral("The upload offset does not match the bytes received."));
        if (received + request.bodySize > m_maxObjectBytes) {
            QFile::remove(m_objects.filePath(fileId));
            return finish(tooLarge());
        }
        QFile out(m_objects.filePath(fileId));
        auto device = openBody(request);
        if (!device || !out.open(QIODevice::Append))
            return error(500, QStringLiteral("Could not store the chunk."));
        while (!device->atEnd())
            out.write(device->read(256 * 1024));
        received += request.bodySize;
        QSqlQuery update(m_db.sql());
        update.prepare(QStringLiteral("UPDATE uploads SET received = ? WHERE upload_id = ?"));
        update.addBindValue(received);
        update.addBindValue(uploadId);
        update.exec();
    }
    if (!command.contains(QStringLiteral("finalize"))) {
        HttpServerResponse response = HttpServerResponse::empty(200);
        response.headers
            = {{"X-Goog-Upload-Status", "active"}, {"X-Goog-Upload-Size-Received", QByteArray::number(received)}};
        return response;
    }
    // Chunks came in separate requests and no hash state is kept between them, so the MD5 is
    // computed over the assembled file.
    QFile file(m_objects.filePath(fileId));
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (file.open(QIODevice::ReadOnly))
        md5.addData(&file);
    const QString contentType
        = metadata.value(QStringLiteral("contentType")).toString(QStringLiteral("application/octet-stream"));
    // storeFile runs first, and finish then deletes the row whatever the result. A failed upload
    // cannot be finalized again anyway, as storeFile has already deleted its file.
    HttpServerResponse response = finish(
        storeFile(bucket, name, metadata, contentType, fileId, received, QString::fromLatin1(md5.result().toBase64())));
    response.headers.append(qMakePair(QByteArray("X-Goog-Upload-Status"), QByteArray("final")));
    return response;
}

} // namespace velstrom::devcloud
