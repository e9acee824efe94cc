/*
 * Sends HTTP requests through QNetworkAccessManager and delivers the answer from a coroutine.
 * send(), download() and sendMultipart() each start a reply and pass it to finish(), which owns it
 * from then on and enforces the size bound, the deadline and cancellation. An HTTP error status
 * such as 404 comes back as a normal response; exceptions stand for no status at all, a timeout, a
 * cancel or a body over its limit. Flags shared with the signal handlers record why a reply was
 * aborted, so the right exception can be chosen afterwards.
 */
#include "core/http_client.h"

#include "core/cancellation.h"

#include <QBuffer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>

namespace velstrom {

// Returns the first match if a name occurs more than once, and a null array if it is absent.
QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

QNetworkRequest buildRequest(const QUrl &url, const HttpHeaders &headers)
{
    QNetworkRequest request(url);
    // Redirects would carry the bearer token to wherever they point.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Setting a raw header again replaces it, so a name listed twice keeps its last value.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

NetworkError::Kind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return NetworkError::Kind::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return NetworkError::Kind::HostNotFound;
    case QNetworkReply::TimeoutError:
        return NetworkError::Kind::Timeout;
    default:
        return NetworkError::Kind::Other;
    }
}

// Aborting from inside one of the reply's own signals frees what the network
// code is still reading from; the abort runs once that signal has returned.
void abortSoon(QNetworkReply *reply)
{
    // The call is queued on the reply itself, so it is dropped if the reply is deleted first.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool isSuccessful(const QNetworkReply *reply)
{
    // Before the headers arrive the attribute is invalid and reads as 0, which counts as not
    // successful.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

} // namespace

HttpClient::HttpClient(QNetworkAccessManager *manager)
    : HttpClient(manager, Options {})
{
}

HttpClient::HttpClient(QNetworkAccessManager *manager, Options options)
    : m_manager(manager)
    , m_options(options)
{
}

qint64 HttpClient::boundOf(const std::optional<qint64> &requested) const
{
    return requested.value_or(m_options.maxBodyBytes);
}

QNetworkReply *HttpClient::start(const HttpRequest &request)
{
    const QNetworkRequest networkRequest = buildRequest(request.url, request.headers);
    // A missing body and an empty one differ: an empty one still goes out with an upload device.
    if (!request.body)
        return m_manager->sendCustomRequest(networkRequest, request.method);
    auto *buffer = new QBuffer;
    buffer->setData(*request.body);
    buffer->open(QIODevice::ReadOnly);
    QNetworkReply *reply = m_manager->sendCustomRequest(networkRequest, request.method, buffer);
    // The network code reads from the buffer while uploading, so it must live as long as the
    // reply. Making the reply its parent also frees it at the right time.
    buffer->setParent(reply);
    return reply;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // Named first: g++ 12 miscompiles braced temporaries inside co_await.
    const BodyBound bound {boundOf(request.maxBodyBytes)};
    co_return co_await finish(start(request), request.timeout, bound);
}

// Streams a 2xx body into sink and returns the response with an empty body; for other statuses
// sink is left alone and the body is in the response. sink must stay open and alive until the task
// ends. When HttpBodyTooLarge is thrown, sink may already hold the earlier chunks.
QCoro::Task<HttpResponse> HttpClient::download(HttpRequest request, QIODevice *sink, qint64 maxBytes)
{
    struct Progress {
        qint64 received = 0;
        bool exceeded = false;
    };
    auto progress = std::make_shared<Progress>();
    // Takes a chunk of a successful body; false once the limit is passed.
    auto take = [sink, maxBytes, progress](const QByteArray &chunk) {
        progress->received += chunk.size();
        // The chunk that crosses the limit is not written. With maxBytes 100 and 80 received, a
        // chunk of 30 makes 110 and is refused, so sink keeps 80; a chunk of 20 would still fit.
        if (progress->received > maxBytes) {
            progress->exceeded = true;
            return false;
        }
        sink->write(chunk);
        return true;
    };
    QNetworkReply *reply = start(request);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, take, progress, maxBytes] {
        if (progress->exceeded || !isSuccessful(reply))
            return; // error bodies are read whole by finish()
        // Without a Content-Length this is 0, and the limit then rests on the bytes counted by
        // take().
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > maxBytes || !take(reply->readAll())) {
            progress->exceeded = true;
            abortSoon(reply);
        }
    });

    HttpResponse response;
    try {
        // The true makes finish() leave successful bodies unbounded, since they are limited by
        // maxBytes here; error bodies keep the usual bound.
        const BodyBound bound {boundOf(request.maxBodyBytes), true};
        response = co_await finish(reply, request.timeout, bound);
    } catch (const HttpBodyTooLarge &) {
        throw; // an error body over its bound
    } catch (const NetworkError &) {
        // An abort by the handler above can surface as a NetworkError. It is swallowed here so
        // that the check below reports the real cause.
        if (!progress->exceeded)
            throw;
    }
    if (progress->exceeded)
        throw HttpBodyTooLarge(maxBytes);
    if (response.status >= 200 && response.status < 300) {
        // Bytes that no readyRead handler took are still in the response, so they go through the
        // same limit and into sink.
        if (!response.body.isEmpty() && !take(response.body))
            throw HttpBodyTooLarge(maxBytes);
        response.body.clear();
    }
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::sendMultipart(QUrl url, HttpHeaders headers, QHttpMultiPart *multipart,
    std::optional<std::chrono::milliseconds> timeout, std::optional<qint64> maxBodyBytes, const Cancellation *cancel)
{
    QNetworkRequest networkRequest = buildRequest(url, headers);
    // The multipart object supplies its own boundary type.
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    QNetworkReply *reply = m_manager->post(networkRequest, multipart);
    // post() does not take ownership, so the reply becomes the parent. Callers must not delete the
    // multipart object themselves.
    multipart->setParent(reply);
    const BodyBound bound {boundOf(maxBodyBytes)};
    co_return co_await finish(reply, timeout, bound, cancel);
}

QCoro::Task<HttpResponse> HttpClient::finish(QNetworkReply *replyPtr, std::optional<std::chrono::milliseconds> timeout,
    BodyBound bound, const Cancellation *cancel)
{
    // deleteLater is used because the coroutine can resume from within one of the reply's own
    // signals, where deleting it at once would be unsafe. Handlers can thus outlive this frame,
    // which is why the flags are shared pointers.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        replyPtr, [](QNetworkReply *r) { r->deleteLater(); });

    // A peer that announces or sends more than the bound is cut off at once,
    // so a broken or hostile answer can't grow memory without end.
    auto exceeded = std::make_shared<bool>(false);
    auto check = [replyPtr, bound, exceeded] {
        // Once the bound is exceeded the abort is already queued, so later signals have nothing to
        // add.
        if (*exceeded || (bound.successStreams && isSuccessful(replyPtr)))
            return;
        // The announced length cuts off a large answer before its body arrives. Without one, the
        // unread bytes are counted; they pile up because nothing is read before the end.
        const QVariant announced = replyPtr->header(QNetworkRequest::ContentLengthHeader);
        if ((announced.isValid() && announced.toLongLong() > bound.maxBytes)
            || replyPtr->bytesAvailable() > bound.maxBytes) {
            *exceeded = true;
            abortSoon(replyPtr);
        }
    };
    QObject::connect(replyPtr, &QNetworkReply::metaDataChanged, replyPtr, check);
    QObject::connect(replyPtr, &QNetworkReply::readyRead, replyPtr, check);

    // A stalled peer never asks for the next bytes, so a cancel can't wait
    // for the upload's own device to notice it.
    auto cancelled = std::make_shared<bool>(false);
    if (cancel) {
        QObject::connect(cancel, &Cancellation::cancelledChanged, replyPtr, [replyPtr, cancelled] {
            *cancelled = true;
            replyPtr->abort();
        });
        // A cancel that happened earlier sends no further signal, so the state is checked once
        // after connecting.
        if (cancel->cancelled()) {
            *cancelled = true;
            abortSoon(replyPtr);
        }
    }

    auto timedOut = std::make_shared<bool>(false);
    QTimer timer;
    if (timeout) {
        timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early; a deadline must not.
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, replyPtr, [replyPtr, timedOut] {
            *timedOut = true;
            replyPtr->abort();
        });
        timer.start(*timeout);
    }

    // -1 turns off the wait's own time limit; the timer above is the only deadline, and without a
    // timeout there is none.
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    timer.stop();

    // Looks once more at what has arrived by the end. A body of exactly maxBytes passes.
    if (!*exceeded && !(bound.successStreams && isSuccessful(replyPtr)) && reply->bytesAvailable() > bound.maxBytes)
        *exceeded = true;
    // These tests come before the status is read, since an aborted reply may already have one and
    // would pass for an answer. A cancel outranks the size bound, which outranks the deadline.
    if (*cancelled)
        throw NetworkError(NetworkError::Kind::Cancelled, QStringLiteral("Cancelled"));
    if (*exceeded)
        throw HttpBodyTooLarge(bound.maxBytes);
    if (*timedOut) {
        throw NetworkError(NetworkError::Kind::Timeout,
            QStringLiteral("No complete answer from %1 within %2 ms")
                .arg(reply->url().toString(QUrl::RemoveQuery))
                .arg(timeout->count()));
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw NetworkError(kindOf(reply->error()), reply->errorString());
    }

    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    co_return response;
}

} // namespace velstrom
