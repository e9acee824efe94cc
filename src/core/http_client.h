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

class Cancellation;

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
    enum class Kind { Timeout, ConnectionRefused, HostNotFound, BodyTooLarge, Cancelled, Other };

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

// An answer stopped because its body grew past the bound of its call. It is a
// failed exchange like any other, so callers that handle NetworkError need
// nothing more.
class HttpBodyTooLarge : public NetworkError {
public:
    explicit HttpBodyTooLarge(qint64 limit)
        : NetworkError(Kind::BodyTooLarge, QStringLiteral("Response body larger than %1 bytes").arg(limit))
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
    // The largest answer body read into memory. Empty: the client's default.
    std::optional<qint64> maxBodyBytes;
};

// A thin coroutine layer over QNetworkAccessManager. Every status is an
// answer; only transport failures, timeouts and bodies over their bound throw
// NetworkError (HttpBodyTooLarge for the last).
class HttpClient {
public:
    // Bound of an API answer (JSON, error pages) unless the request names one.
    static constexpr qint64 defaultMaxBodyBytes = 16 * 1024 * 1024;
    // Bound for calls whose answer is a file held in memory.
    static constexpr qint64 fileMaxBodyBytes = 262'144'000;

    struct Options {
        qint64 maxBodyBytes = defaultMaxBodyBytes;
    };

    explicit HttpClient(QNetworkAccessManager *manager);
    HttpClient(QNetworkAccessManager *manager, Options options);

    QNetworkAccessManager *manager() const { return m_manager; }
    qint64 maxBodyBytes() const { return m_options.maxBodyBytes; }

    QCoro::Task<HttpResponse> send(HttpRequest request);

    // Sends a multipart body. The parts stream from their devices, so a large
    // file is never read into memory at once. Takes ownership of `multipart`.
    // The answer is bounded by `maxBodyBytes`, else the client's default. A
    // `cancel` that fires aborts the exchange at once (NetworkError, kind
    // Cancelled), also while the peer has stopped reading.
    QCoro::Task<HttpResponse> sendMultipart(QUrl url, HttpHeaders headers, QHttpMultiPart *multipart,
        std::optional<std::chrono::milliseconds> timeout, std::optional<qint64> maxBodyBytes = std::nullopt,
        const Cancellation *cancel = nullptr);

    // Like send(), but a 2xx body streams into `sink` instead of memory (the
    // response's body stays empty). Throws HttpBodyTooLarge, after aborting
    // the exchange, once more than `maxBytes` arrive. Other statuses keep their
    // (error) body in the response as usual, bounded like send().
    QCoro::Task<HttpResponse> download(HttpRequest request, QIODevice *sink, qint64 maxBytes);

private:
    struct BodyBound {
        qint64 maxBytes;
        bool successStreams = false; // a 2xx body is drained elsewhere
    };

    QNetworkReply *start(const HttpRequest &request);
    QCoro::Task<HttpResponse> finish(QNetworkReply *reply, std::optional<std::chrono::milliseconds> timeout,
        BodyBound bound, const Cancellation *cancel = nullptr);
    qint64 boundOf(const std::optional<qint64> &requested) const;

    QNetworkAccessManager *m_manager;
    Options m_options;
};

} // namespace velstrom
