#pragma once

#include "core/http_client.h"

#include <QUrl>

#include <chrono>
#include <functional>

namespace velstrom {

class Cancellation;

// A POST to a plain-HTTP peer (an agent on this PC or the LAN) whose body is
// `head`, then the file, then `tail`, written from the calling thread in
// large pieces as the connection drains. A large file moves at the speed of
// the link instead of in small hops between threads, and is never held in
// memory. The answer is bounded like HttpClient's; a cancel or the deadline
// ends the exchange at once. Throws NetworkError (Cancelled, Timeout,
// ConnectionRefused, HostNotFound, Other) or HttpBodyTooLarge.
struct StreamedUpload {
    QUrl url; // http only
    HttpHeaders headers;
    QByteArray contentType;
    QByteArray head;
    QString filePath;
    QByteArray tail;
    std::chrono::milliseconds timeout {0}; // 0: none
    qint64 maxAnswerBytes = HttpClient::defaultMaxBodyBytes;
    const Cancellation *cancel = nullptr;
    // How many bytes of the file the connection has taken so far.
    std::function<void(qint64)> onFileProgress;

    QCoro::Task<HttpResponse> send() const;
};

} // namespace velstrom
