#include "cloud/file_store.h"

#include "cloud/cloud_error.h"
#include "cloud/id_token_source.h"
#include "core/http_client.h"

#include <QBuffer>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace velstrom {

Q_LOGGING_CATEGORY(lcFiles, "velstrom.cloud.files", QtWarningMsg)

namespace {

CloudError storageError(int status, const QByteArray &body)
{
    QString message = QJsonDocument::fromJson(body)
                          .object()
                          .value(QStringLiteral("error"))
                          .toObject()
                          .value(QStringLiteral("message"))
                          .toString();
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(status);
    QString code;
    switch (status) {
    case 400:
        code = QStringLiteral("invalid-argument");
        break;
    case 401:
        code = QStringLiteral("unauthenticated");
        break;
    case 402:
        code = QStringLiteral("quota-exceeded");
        break;
    case 403:
        code = QStringLiteral("unauthorized");
        break;
    case 404:
        code = QStringLiteral("object-not-found");
        break;
    case 413:
        code = QStringLiteral("size-limit-exceeded");
        break;
    default:
        code = QStringLiteral("unknown");
        break;
    }
    return CloudError(code, message, status);
}

QHttpMultiPart *uploadBody(
    const QString &objectPath, const QString &contentType, const CustomMetadata &custom, QIODevice *content)
{
    QJsonObject customJson;
    for (auto it = custom.begin(); it != custom.end(); ++it)
        customJson.insert(it.key(), it.value());
    QJsonObject description {{QStringLiteral("name"), objectPath}, {QStringLiteral("contentType"), contentType}};
    if (!customJson.isEmpty())
        description.insert(QStringLiteral("metadata"), customJson);

    auto *multipart = new QHttpMultiPart(QHttpMultiPart::RelatedType);
    QHttpPart metadataPart;
    metadataPart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    metadataPart.setBody(QJsonDocument(description).toJson(QJsonDocument::Compact));
    multipart->append(metadataPart);

    QHttpPart contentPart;
    contentPart.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    contentPart.setBodyDevice(content); // read as it is sent
    content->setParent(multipart);
    multipart->append(contentPart);
    return multipart;
}

} // namespace

FileStore::FileStore(HttpClient *http, CloudEndpoints endpoints, IdTokenSource *tokens, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_endpoints(std::move(endpoints))
    , m_tokens(tokens)
{
}

QString FileStore::checkedPath(const QString &objectPath)
{
    const QStringList segments = objectPath.split(u'/');
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            throw CloudError(
                QStringLiteral("invalid-argument"), QStringLiteral("Invalid object path \"%1\"").arg(objectPath));
    }
    return objectPath;
}

QUrl FileStore::objectUrl(const QString &objectPath, const QString &query) const
{
    return m_endpoints.storageObjects(u'/' + CloudEndpoints::encode(checkedPath(objectPath)), query);
}

QCoro::Task<QByteArray> FileStore::authorization()
{
    std::optional<QString> token;
    if (m_tokens)
        token = co_await m_tokens->idToken();
    co_return token && !token->isEmpty() ? "Firebase " + token->toUtf8() : QByteArray();
}

QCoro::Task<FileMetadata> FileStore::uploadFile(
    QString objectPath, QString localFile, QString contentType, CustomMetadata metadata)
{
    checkedPath(objectPath);
    auto *file = new QFile(localFile);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString reason = file->errorString();
        delete file;
        throw CloudError(
            QStringLiteral("invalid-argument"), QStringLiteral("Cannot read %1: %2").arg(localFile, reason));
    }
    co_return co_await upload(objectPath, uploadBody(objectPath, contentType, metadata, file));
}

QCoro::Task<FileMetadata> FileStore::uploadBytes(
    QString objectPath, QByteArray bytes, QString contentType, CustomMetadata metadata)
{
    checkedPath(objectPath);
    auto *buffer = new QBuffer;
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    co_return co_await upload(objectPath, uploadBody(objectPath, contentType, metadata, buffer));
}

QCoro::Task<FileMetadata> FileStore::upload(QString objectPath, QHttpMultiPart *multipart)
{
    std::unique_ptr<QHttpMultiPart> owned(multipart);
    HttpHeaders headers {{QByteArrayLiteral("X-Goog-Upload-Protocol"), QByteArrayLiteral("multipart")}};
    const QByteArray auth = co_await authorization();
    if (!auth.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), auth});
    const QUrl url = m_endpoints.storageObjects({}, QStringLiteral("name=") + CloudEndpoints::encode(objectPath));
    HttpResponse response;
    try {
        response = co_await m_http->sendMultipart(url, headers, owned.release(), m_timeout);
    } catch (const NetworkError &error) {
        throw CloudError(QStringLiteral("unavailable"), error.message());
    }
    if (response.status != 200)
        throw storageError(response.status, response.body);
    co_return FileMetadata::fromJson(QJsonDocument::fromJson(response.body).object());
}

QCoro::Task<FileMetadata> FileStore::metadata(QString objectPath)
{
    HttpRequest request;
    request.url = objectUrl(objectPath);
    request.timeout = std::chrono::seconds(30);
    const QByteArray auth = co_await authorization();
    if (!auth.isEmpty())
        request.headers.append({QByteArrayLiteral("Authorization"), auth});
    HttpResponse response;
    try {
        response = co_await m_http->send(request);
    } catch (const NetworkError &error) {
        throw CloudError(QStringLiteral("unavailable"), error.message());
    }
    if (response.status != 200)
        throw storageError(response.status, response.body);
    co_return FileMetadata::fromJson(QJsonDocument::fromJson(response.body).object());
}

QCoro::Task<qint64> FileStore::downloadTo(QString objectPath, QIODevice *sink, qint64 maxBytes)
{
    const FileMetadata described = co_await metadata(objectPath);
    if (described.size > maxBytes) {
        throw CloudError(QStringLiteral("size-limit-exceeded"),
            QStringLiteral("The object has %1 bytes; at most %2 are allowed").arg(described.size).arg(maxBytes));
    }
    HttpRequest request;
    request.url = objectUrl(objectPath, QStringLiteral("alt=media"));
    request.timeout = m_timeout;
    const QByteArray auth = co_await authorization();
    if (!auth.isEmpty())
        request.headers.append({QByteArrayLiteral("Authorization"), auth});
    const qint64 before = sink->pos();
    HttpResponse response;
    try {
        response = co_await m_http->download(request, sink, maxBytes);
    } catch (const HttpBodyTooLarge &) {
        throw CloudError(QStringLiteral("size-limit-exceeded"),
            QStringLiteral("More than %1 bytes arrived; the download was stopped").arg(maxBytes));
    } catch (const NetworkError &error) {
        throw CloudError(QStringLiteral("unavailable"), error.message());
    }
    if (response.status != 200)
        throw storageError(response.status, response.body);
    co_return sink->pos() - before;
}

QCoro::Task<QByteArray> FileStore::download(QString objectPath, qint64 maxBytes)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    co_await downloadTo(objectPath, &buffer, maxBytes);
    co_return buffer.data();
}

QCoro::Task<> FileStore::remove(QString objectPath)
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = objectUrl(objectPath);
    request.timeout = std::chrono::seconds(30);
    const QByteArray auth = co_await authorization();
    if (!auth.isEmpty())
        request.headers.append({QByteArrayLiteral("Authorization"), auth});
    HttpResponse response;
    try {
        response = co_await m_http->send(request);
    } catch (const NetworkError &error) {
        throw CloudError(QStringLiteral("unavailable"), error.message());
    }
    if (response.status != 200 && response.status != 204)
        throw storageError(response.status, response.body);
}

QCoro::Task<QUrl> FileStore::downloadUrl(QString objectPath)
{
    const FileMetadata described = co_await metadata(objectPath);
    if (described.downloadTokens.isEmpty())
        throw CloudError(QStringLiteral("no-download-url"), QStringLiteral("The object has no download token"));
    co_return objectUrl(
        objectPath, QStringLiteral("alt=media&token=") + CloudEndpoints::encode(described.downloadTokens.first()));
}

} // namespace velstrom
