#pragma once

#include "cloud/cloud_endpoints.h"
#include "cloud/file_metadata.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <chrono>

class QIODevice;
class QHttpMultiPart;

namespace velstrom {

class HttpClient;
class IdTokenSource;

// The file store client (v0 REST) acting as the signed-in user. Object paths
// are slash paths such as "friend-files/<uid>/<name>". Uploads stream from
// disk; downloads are bounded by a caller's maximum size. Failures throw
// CloudError with the client codes "unauthenticated", "unauthorized",
// "object-not-found", "quota-exceeded", "size-limit-exceeded",
// "invalid-argument", "unavailable" or "unknown".
class FileStore final : public QObject {
    Q_OBJECT
public:
    FileStore(HttpClient *http, CloudEndpoints endpoints, IdTokenSource *tokens, QObject *parent = nullptr);

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    QCoro::Task<FileMetadata> uploadFile(
        QString objectPath, QString localFile, QString contentType, CustomMetadata metadata = {});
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
    QCoro::Task<FileMetadata> upload(QString objectPath, QHttpMultiPart *multipart);
    QCoro::Task<QByteArray> authorization();
    QUrl objectUrl(const QString &objectPath, const QString &query = {}) const;

    HttpClient *m_http;
    CloudEndpoints m_endpoints;
    IdTokenSource *m_tokens;
    std::chrono::milliseconds m_timeout {std::chrono::minutes(10)};
};

} // namespace velstrom
