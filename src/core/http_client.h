#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;

namespace velstrom {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpResponse {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;

    QByteArray header(const QByteArray &name) const;
};

// A failed exchange: no answer, or no complete answer in time.
class NetworkError : public std::runtime_error {
public:
    enum class Kind { Timeout, ConnectionRefused, HostNotFound, Other };

    NetworkError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString())
        , m_kind(kind)
        , m_message(message)
    {
    }
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// A streamed download stopped because more bytes arrived than the caller allows.
class HttpBodyTooLarge : public std::runtime_error {
public:
    explicit HttpBodyTooLarge(qint64 limit)
        : std::runtime_error("response body larger than allowed")
        , m_limit(limit)
    {
    }
    qint64 limit() const { return m_limit; }

private:
    qint64 m_limit;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
    // Bounds the whole exchange, from sending to the last byte of the answer.
    // Empty: no bound of our own.
    std::optional<std::chrono::milliseconds> timeout;
};

// A thin coroutine layer over QNetworkAccessManager. Every status is an
// answer; only transport failures and timeouts throw NetworkError.
class HttpClient {
public:
    explicit HttpClient(QNetworkAccessManager *manager);

    QNetworkAccessManager *manager() const { return m_manager; }

    QCoro::Task<HttpResponse> send(HttpRequest request);

    // Sends a multipart body. The parts stream from their devices, so a large
    // file is never read into memory at once. Takes ownership of `multipart`.
    QCoro::Task<HttpResponse> sendMultipart(
        QUrl url, HttpHeaders headers, QHttpMultiPart *multipart, std::optional<std::chrono::milliseconds> timeout);

    // Like send(), but a 2xx body streams into `sink` instead of memory (the
    // response's body stays empty). Throws HttpBodyTooLarge, after aborting
    // the exchange, once more than `maxBytes` arrive. Other statuses keep their
    // (error) body in the response as usual.
    QCoro::Task<HttpResponse> download(HttpRequest request, QIODevice *sink, qint64 maxBytes);

private:
    QNetworkReply *start(const HttpRequest &request);
    QCoro::Task<HttpResponse> finish(QNetworkReply *reply, std::optional<std::chrono::milliseconds> timeout);

    QNetworkAccessManager *m_manager;
};

} // namespace velstrom
