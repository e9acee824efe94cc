#pragma once

#include "cloud/cloud_endpoints.h"
#include "cloud/file_metadata.h"
#include "core/http_client.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>

class QIODevice;
class QHttpMultiPart;

namespace velstrom {

class IdTokenSource;

// The file store client (v0 REST) acting as the signed-in user. Object paths
// are slash paths such as "friend-files/<uid>/<name>". Uploads stream from
// disk; downloads are bounded by a caller's maximum size. Like the
// platform's SDKs, every call is tried again after a lost connection, a 5xx,
// 408 or 429, or a page from a proxy, with a growing wait; and once with a
// renewed ID token after a 401. Failures throw CloudError with the client
// codes "unauthenticated", "unauthorized", "object-not-found",
// "quota-exceeded", "size-limit-exceeded", "invalid-argument",
// "retry-limit-exceeded" (still failing after the last try), "unavailable"
// (no connection after the last try) or "unknown".
class FileStore final : public QObject {
    Q_OBJECT
public:
    struct RetryPolicy {
        int maxAttempts = 5;
        std::chrono::milliseconds firstWait {1000}; // doubles after each failed try
        std::chrono::milliseconds maxWait {30000};
    };

    FileStore(HttpClient *http, CloudEndpoints endpoints, IdTokenSource *tokens, QObject *parent = nullptr);

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setRetryPolicy(RetryPolicy policy) { m_retry = policy; }

    QCoro::Task<FileMetadata> uploadFile(
        QString objectPath, QString localFile, QString contentType, CustomMetadata metadata = {});
    // Streams from a device that `open` makes for each attempt (a file with
    // progress, say); the body takes ownership of it. nullptr fails the upload.
    QCoro::Task<FileMetadata> uploadDevice(
        QString objectPath, std::function<QIODevice *()> open, QString contentType, CustomMetadata metadata = {});
    QCoro::Task<FileMetadata> uploadBytes(
        QString objectPath, QByteArray bytes, QString contentType, CustomMetadata metadata = {});
    QCoro::Task<FileMetadata> metadata(QString objectPath);

    // Refuses an object larger than `maxBytes` before reading it, and stops
    // if more than that arrives anyway.
    QCoro::Task<QByteArray> download(QString objectPath, qint64 maxBytes);
    // The same into `sink` (a file, say); returns the number of bytes written.
    QCoro::Task<qint64> downloadTo(QString objectPath, QIODevice *sink, qint64 maxBytes);

    QCoro::Task<> remove(QString objectPath);
    // The public link with the object's first download token.
    QCoro::Task<QUrl> downloadUrl(QString objectPath);

    // Rejects empty paths, empty segments and "." / ".." segments.
    static QString checkedPath(const QString &objectPath);

private:
    // One try of a call, with the given Authorization header (if any).
    using Attempt = std::function<QCoro::Task<HttpResponse>(const HttpHeaders &auth)>;
    // Each try builds its own body, so a retried upload sends the content again.
    using BodyFactory = std::function<QHttpMultiPart *()>;

    QCoro::Task<HttpResponse> exchange(Attempt attempt, bool answersJson);
    QCoro::Task<FileMetadata> upload(QString objectPath, BodyFactory body);
    QCoro::Task<QByteArray> authorization(bool renewed);
    QUrl objectUrl(const QString &objectPath, const QString &query = {}) const;

    HttpClient *m_http;
    CloudEndpoints m_endpoints;
    IdTokenSource *m_tokens;
    std::chrono::milliseconds m_timeout {std::chrono::minutes(10)};
    RetryPolicy m_retry;
};

} // namespace velstrom
