/*
 * Uploads, describes, downloads and deletes stored objects over HTTP, with a call reduced to a
 * function that performs one try. exchange() runs that function with the current ID token, repeats
 * it as the retry policy allows, and hands back the first answer not worth repeating; the caller
 * then maps a bad status through storageError(). Since a try may be repeated, it must start
 * afresh: uploads build a new body, downloads cut the sink back. The store can be destroyed while
 * a call is suspended, which exchange() watches for.
 */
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
#include <QPointer>

#include <QCoroTimer>

#include <algorithm>

#include <memory>

namespace velstrom {

Q_LOGGING_CATEGORY(lcFiles, "velstrom.cloud.files", QtWarningMsg)

namespace {

// Takes the text from error.message in the body, or "HTTP 503" and the like when there is none;
// the client code depends on the status alone.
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

// The returned multipart has no parent and owns `content`, which must already be open for reading,
// since a body device is read only while the request is being sent.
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
    // QHttpPart does not take ownership of its device; as a child of the multipart it lives as
    // long as the multipart and is deleted with it.
    content->setParent(multipart);
    multipart->append(contentPart);
    return multipart;
}

// Answers the SDKs try again: the service or something in front of it was
// busy or broken for a moment. A page where JSON was due came from a proxy.
bool isRetryable(const HttpResponse &response, bool answersJson)
{
    const int status = response.status;
    if ((status >= 500 && status < 600) || status == 408 || status == 429)
        return true;
    // Calls that expect metadata set `answersJson`, so a 200 carrying an HTML page counts as a
    // failed try. Downloads and deletes leave it false, as their body need not be JSON.
    return answersJson && status == 200 && !QJsonDocument::fromJson(response.body).isObject();
}

// Cuts the sink back to position `to`, dropping what lies beyond, so that a repeated download does
// not append to a partial one. Only files and in-memory buffers can be cut; for another device it
// returns false and the download ends.
bool rewind(QIODevice *sink, qint64 to)
{
    if (auto *file = qobject_cast<QFileDevice *>(sink))
        return file->resize(to) && file->seek(to);
    if (auto *buffer = qobject_cast<QBuffer *>(sink)) {
        buffer->buffer().truncate(to);
        return buffer->seek(to);
    }
    return false;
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
    // split() keeps empty parts, so "", "/a", "a/" and "a//b" each hold an empty segment and are
    // refused, as is "a/../b".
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

// An empty result means there is no token source or no token; exchange() then sends the call
// without an Authorization header.
QCoro::Task<QByteArray> FileStore::authorization(bool renewed)
{
    std::optional<QString> token;
    // Two statements: GCC 12 miscompiles a co_await inside a conditional expression.
    if (m_tokens && renewed)
        token = co_await m_tokens->refreshedIdToken();
    else if (m_tokens)
        token = co_await m_tokens->idToken();
    co_return token && !token->isEmpty() ? "Firebase " + token->toUtf8() : QByteArray();
}

// Runs `attempt` until it gives a final answer or the tries run out. Answers such as 403 or 404
// are returned, not thrown, so the caller must check the status.
QCoro::Task<HttpResponse> FileStore::exchange(Attempt attempt, bool answersJson)
{
    // Turns null if the store is destroyed while this coroutine is suspended; the checks below
    // stop it before authorization() is called again on a dead object.
    QPointer<FileStore> self(this);
    const RetryPolicy retry = m_retry;
    auto wait = retry.firstWait;
    QByteArray auth = co_await authorization(false);
    bool renewed = false;
    for (int tries = 1;; ++tries) {
        HttpHeaders headers;
        if (!auth.isEmpty())
            headers.append({QByteArrayLiteral("Authorization"), auth});
        // After the try either `response` is set or `failure` holds the error text. The text is
        // carried out of the catch block because C++ forbids co_await inside one, and the wait
        // comes further down.
        std::optional<HttpResponse> response;
        QString failure;
        try {
            response = co_await attempt(headers);
        } catch (const NetworkError &error) {
            // An answer over its bound or a user's cancel is final, not a passing fault.
            if (error.kind() == NetworkError::Kind::BodyTooLarge || error.kind() == NetworkError::Kind::Cancelled)
                throw;
            failure = error.message();
        }
        if (!self)
            throw CloudError(QStringLiteral("cancelled"), QStringLiteral("The file store was closed"));
        // Without a token there is nothing to renew, and `renewed` prevents a loop when the server
        // rejects the new token too.
        if (response && response->status == 401 && !renewed && !auth.isEmpty()) {
            // An expired or revoked token: renew it once and ask again.
            renewed = true;
            const QByteArray previous = auth;
            auth = co_await authorization(true);
            if (!self)
                throw CloudError(QStringLiteral("cancelled"), QStringLiteral("The file store was closed"));
            // The repeat with a new token does not use up a try: the decrement cancels the loop's
            // increment. If the token came back empty or unchanged, the 401 falls through, is not
            // retryable, and goes to the caller.
            if (!auth.isEmpty() && auth != previous) {
                --tries;
                continue;
            }
        }
        if (response && !isRetryable(*response, answersJson))
            co_return *response;
        // With the default policy the waits are 1, 2, 4 and 8 seconds, and the fifth failure
        // throws without waiting.
        if (tries >= retry.maxAttempts) {
            if (!response)
                throw CloudError(QStringLiteral("unavailable"), failure);
            throw CloudError(QStringLiteral("retry-limit-exceeded"),
                QStringLiteral("Still failing after %1 tries (HTTP %2)").arg(tries).arg(response->status),
                response->status);
        }
        qCDebug(lcFiles) << "try" << tries << "failed:" << (response ? QString::number(response->status) : failure)
                         << "- again in" << wait.count() << "ms";
        co_await QCoro::sleepFor(wait);
        if (!self)
            throw CloudError(QStringLiteral("cancelled"), QStringLiteral("The file store was closed"));
        wait = std::min(wait * 2, retry.maxWait);
    }
}

QCoro::Task<FileMetadata> FileStore::uploadFile(
    QString objectPath, QString localFile, QString contentType, CustomMetadata metadata)
{
    // Checked here because upload() puts the path into the query and does not go through
    // objectUrl(), which checks it for the other calls.
    checkedPath(objectPath);
    {
        // Opening the file once up front reports an unreadable one before a token is fetched; each
        // try then opens it anew.
        QFile probe(localFile);
        if (!probe.open(QIODevice::ReadOnly))
            throw CloudError(QStringLiteral("invalid-argument"),
                QStringLiteral("Cannot read %1: %2").arg(localFile, probe.errorString()));
    }
    // Built before the co_await: GCC 12 mishandles lambda temporaries inside one.
    BodyFactory body = [objectPath, localFile, contentType, metadata]() -> QHttpMultiPart * {
        // uploadBody() hands the file to the multipart; until then a failed open has to delete it
        // here, after copying its error text.
        auto *file = new QFile(localFile);
        if (!file->open(QIODevice::ReadOnly)) {
            const QString reason = file->errorString();
            delete file;
            throw CloudError(
                QStringLiteral("invalid-argument"), QStringLiteral("Cannot read %1: %2").arg(localFile, reason));
        }
        return uploadBody(objectPath, contentType, metadata, file);
    };
    co_return co_await upload(objectPath, std::move(body));
}

QCoro::Task<FileMetadata> FileStore::uploadDevice(
    QString objectPath, std::function<QIODevice *()> open, QString contentType, CustomMetadata metadata)
{
    checkedPath(objectPath);
    BodyFactory body = [objectPath, open, contentType, metadata]() -> QHttpMultiPart * {
        // `open` runs once per try and must return a new device each time, at its start and open
        // for reading, because the earlier one belongs to the earlier body.
        QIODevice *content = open();
        if (!content)
            throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Cannot read the file to upload"));
        return uploadBody(objectPath, contentType, metadata, content);
    };
    co_return co_await upload(objectPath, std::move(body));
}

QCoro::Task<FileMetadata> FileStore::uploadBytes(
    QString objectPath, QByteArray bytes, QString contentType, CustomMetadata metadata)
{
    checkedPath(objectPath);
    BodyFactory body = [objectPath, bytes, contentType, metadata]() -> QHttpMultiPart * {
        auto *buffer = new QBuffer;
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        return uploadBody(objectPath, contentType, metadata, buffer);
    };
    co_return co_await upload(objectPath, std::move(body));
}

QCoro::Task<FileMetadata> FileStore::upload(QString objectPath, BodyFactory body)
{
    const QUrl url = m_endpoints.storageObjects({}, QStringLiteral("name=") + CloudEndpoints::encode(objectPath));
    const auto timeout = m_timeout;
    HttpClient *http = m_http;
    // `body` can be captured by reference because it lives in this coroutine's frame until
    // exchange() has finished.
    Attempt attempt = [http, url, timeout, &body](const HttpHeaders &auth) {
        HttpHeaders headers {{QByteArrayLiteral("X-Goog-Upload-Protocol"), QByteArrayLiteral("multipart")}};
        headers.append(auth);
        return http->sendMultipart(url, headers, body(), timeout);
    };
    const HttpResponse response = co_await exchange(std::move(attempt), true);
    if (response.status != 200)
        throw storageError(response.status, response.body);
    co_return FileMetadata::fromJson(QJsonDocument::fromJson(response.body).object());
}

QCoro::Task<FileMetadata> FileStore::metadata(QString objectPath)
{
    HttpRequest request;
    request.url = objectUrl(objectPath);
    request.timeout = std::chrono::seconds(30);
    HttpClient *http = m_http;
    Attempt attempt = [http, request](const HttpHeaders &auth) {
        // Works on a copy, so a retry with a renewed token does not carry the old Authorization
        // header as well.
        HttpRequest signedRequest = request;
        signedRequest.headers.append(auth);
        return http->send(signedRequest);
    };
    const HttpResponse response = co_await exchange(std::move(attempt), true);
    if (response.status != 200)
        throw storageError(response.status, response.body);
    co_return FileMetadata::fromJson(QJsonDocument::fromJson(response.body).object());
}

QCoro::Task<qint64> FileStore::downloadTo(QString objectPath, QIODevice *sink, qint64 maxBytes)
{
    const FileMetadata described = co_await metadata(objectPath);
    // An object of unknown size (-1) passes this check and is bounded only by the limit given to
    // the transfer.
    if (described.size > maxBytes) {
        throw CloudError(QStringLiteral("size-limit-exceeded"),
            QStringLiteral("The object has %1 bytes; at most %2 are allowed").arg(described.size).arg(maxBytes));
    }
    HttpRequest request;
    request.url = objectUrl(objectPath, QStringLiteral("alt=media"));
    request.timeout = m_timeout;
    // The sink may already hold data: writing starts at its current position, a retry rewinds to
    // it, and the result counts from it, so 40 bytes written at position 100 return 40.
    const qint64 before = sink->pos();
    HttpClient *http = m_http;
    // On the first try the position still equals `before`, so a sink that cannot be rewound works
    // as long as no retry finds bytes in it.
    Attempt attempt = [http, request, sink, before, maxBytes](const HttpHeaders &auth) {
        // A try that broke off part way left bytes behind; start over.
        if (sink->pos() != before && !rewind(sink, before))
            throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The download broke off"));
        HttpRequest signedRequest = request;
        signedRequest.headers.append(auth);
        return http->download(signedRequest, sink, maxBytes);
    };
    HttpResponse response;
    try {
        response = co_await exchange(std::move(attempt), false);
    } catch (const HttpBodyTooLarge &) {
        throw CloudError(QStringLiteral("size-limit-exceeded"),
            QStringLiteral("More than %1 bytes arrived; the download was stopped").arg(maxBytes));
    }
    if (response.status != 200)
        throw storageError(response.status, response.body);
    co_return sink->pos() - before;
}

QCoro::Task<QByteArray> FileStore::download(QString objectPath, qint64 maxBytes)
{
    // Lives in the coroutine frame, so its address stays valid while downloadTo() is suspended.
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
    HttpClient *http = m_http;
    Attempt attempt = [http, request](const HttpHeaders &auth) {
        HttpRequest signedRequest = request;
        signedRequest.headers.append(auth);
        return http->send(signedRequest);
    };
    const HttpResponse response = co_await exchange(std::move(attempt), false);
    // 204 is success without a body. Deleting an absent object is an error here,
    // "object-not-found".
    if (response.status != 200 && response.status != 204)
        throw storageError(response.status, response.body);
}

QCoro::Task<QUrl> FileStore::downloadUrl(QString objectPath)
{
    const FileMetadata described = co_await metadata(objectPath);
    if (described.downloadTokens.isEmpty())
        throw CloudError(QStringLiteral("no-download-url"), QStringLiteral("The object has no download token"));
    // The token in the query takes the place of the Authorization header, so the link can be
    // opened without signing in.
    co_return objectUrl(
        objectPath, QStringLiteral("alt=media&token=") + CloudEndpoints::encode(described.downloadTokens.first()));
}

} // namespace velstrom
