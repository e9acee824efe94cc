/*
 * Sends one HTTP/1.1 POST over a QTcpSocket, inside a coroutine on the caller's thread. Socket
 * signals, cancellation and the deadline all wake the loop in send() through one timer. Each pass
 * stops if cancelled or late, tops up the write queue, reports progress, feeds received bytes to
 * AnswerReader, then looks for a finished answer or a closed connection. AnswerReader accepts
 * bytes in slices of any size and ends the body by chunks, by Content-Length or by the peer's
 * close. The struct's fields are read after suspensions, so the struct and its Cancellation must
 * outlive the task.
 */
#include "core/streamed_upload.h"

#include "core/cancellation.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace velstrom {

namespace {

constexpr qint64 pieceBytes = 1 << 20;
// Enough queued for the connection to stay busy while the next piece is read.
constexpr qint64 queuedBytes = 4 << 20;
constexpr qsizetype maxHeadBytes = 64 * 1024;

NetworkError::Kind kindOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return NetworkError::Kind::ConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return NetworkError::Kind::HostNotFound;
    default:
        return NetworkError::Kind::Other;
    }
}

// An HTTP/1.1 answer as it arrives; complete once its body is whole.
class AnswerReader {
public:
    explicit AnswerReader(qint64 maxBody)
        : m_maxBody(maxBody)
    {
    }

    // False when the answer is malformed; throws HttpBodyTooLarge past the bound.
    bool take(const QByteArray &bytes)
    {
        // Bytes pile up across calls, so a blank line split between two reads is still found.
        // Until it arrives the head may grow to maxHeadBytes.
        m_buffer += bytes;
        if (!m_headDone) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return m_buffer.size() <= maxHeadBytes;
            if (!parseHead(m_buffer.left(end)))
                return false;
            m_buffer.remove(0, end + 4);
            m_headDone = true;
        }
        // Chunked framing is tested first and so wins over a Content-Length in the same head.
        if (m_chunked)
            return decodeChunks();
        // A declared length over the bound fails at once, before the body is received; the next
        // test covers answers that declare none.
        if (m_length && *m_length > m_maxBody)
            throw HttpBodyTooLarge(m_maxBody);
        if (m_buffer.size() > m_maxBody)
            throw HttpBodyTooLarge(m_maxBody);
        // Bytes past the declared length are dropped, and a length of 0 completes as soon as the
        // head is read.
        if (m_length && m_buffer.size() >= *m_length) {
            m_response.body = m_buffer.left(*m_length);
            m_complete = true;
        }
        return true;
    }

    // The peer closed: an answer without a length ends here.
    bool finishAtClose()
    {
        if (m_complete)
            return true;
        // Only an answer with neither chunks nor a length may end by closing; with either of them,
        // a close at this point means the body was cut short.
        if (!m_headDone || m_chunked || m_length)
            return false;
        m_response.body = m_buffer;
        m_complete = true;
        return true;
    }

    bool complete() const { return m_complete; }
    bool started() const { return m_headDone || !m_buffer.isEmpty(); }
    const HttpResponse &response() const { return m_response; }

private:
    bool parseHead(const QByteArray &head)
    {
        // Splitting on the line feed leaves a carriage return on each line, which trimmed()
        // removes. From "HTTP/1.1 200 OK" the second word gives status 200; a missing word reads
        // as empty and fails the number check.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        bool ok = false;
        m_response.status = status.value(1).toInt(&ok);
        if (!status.value(0).startsWith("HTTP/1.") || !ok || m_response.status < 100 || m_response.status > 999)
            return false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines.at(i).left(colon).trimmed();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            m_response.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0)
                    return false;
                m_length = length;
            } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
                m_chunked = value.toLower().contains("chunked");
            }
        }
        return true;
    }

    bool decodeChunks()
    {
        while (true) {
            const qsizetype lineEnd = m_buffer.indexOf("\r\n");
            // Without a line end this is a partial size line, which may wait for more bytes up to
            // 1024.
            if (lineEnd < 0)
                return m_buffer.size() <= 1024;
            bool ok = false;
            const qint64 size = m_buffer.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return false;
            // The announced size counts against the bound before the chunk itself has arrived, so
            // an oversized chunk is never buffered in full.
            if (m_response.body.size() + size > m_maxBody)
                throw HttpBodyTooLarge(m_maxBody);
            if (size == 0) {
                m_complete = true; // trailers are not needed
                return true;
            }
            // An incomplete chunk stays in the buffer with its size line, which is parsed again on
            // the next call. For "5\r\nhello\r\n" lineEnd is 1, so 1 + 2 + 5 + 2 = 10 bytes are
            // needed.
            if (m_buffer.size() < lineEnd + 2 + size + 2)
                return true;
            m_response.body += m_buffer.mid(lineEnd + 2, size);
            m_buffer.remove(0, lineEnd + 2 + size + 2);
        }
    }

    qint64 m_maxBody;
    QByteArray m_buffer;
    HttpResponse m_response;
    // Empty when the head carried no Content-Length, which differs from a length of 0.
    std::optional<qint64> m_length;
    bool m_chunked = false;
    bool m_headDone = false;
    bool m_complete = false;
};

} // namespace

QCoro::Task<HttpResponse> StreamedUpload::send() const
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open %1").arg(filePath).toStdString());
    // Measured once: Content-Length and the amount read from the file both rest on this figure.
    const qint64 fileSize = file.size();

    QTcpSocket socket;
    // Agents are reached directly; a proxy has no business in between.
    socket.setProxy(QNetworkProxy::NoProxy);
    // Several signals before the next pass restart the same zero timer and so cause one wake-up.
    // The loop then resumes from the event loop, not from inside a socket signal.
    QTimer wake;
    wake.setSingleShot(true);
    const auto nudge = [&wake] { wake.start(0); };
    QObject::connect(&socket, &QTcpSocket::connected, &wake, nudge);
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &wake, nudge);
    QObject::connect(&socket, &QTcpSocket::readyRead, &wake, nudge);
    QObject::connect(&socket, &QTcpSocket::disconnected, &wake, nudge);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &wake, nudge);
    if (cancel)
        QObject::connect(cancel, &Cancellation::cancelledChanged, &wake, nudge);

    const QDeadlineTimer deadline = timeout.count() > 0 ? QDeadlineTimer(timeout) : QDeadlineTimer::Forever;
    socket.connectToHost(url.host(), quint16(url.port(80)));

    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 host comes without brackets, but the Host header needs them to set the address apart
    // from the port, as in "[::1]:5000".
    if (host.contains(':'))
        host = '[' + host + ']';
    QByteArray request
        = "POST " + target + " HTTP/1.1\r\nHost: " + host + ':' + QByteArray::number(url.port(80)) + "\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "Content-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(head.size() + fileSize + tail.size()) + "\r\nConnection: close\r\n\r\n" + head;
    // Headers and `head` travel ahead of the file, so this many written bytes are not file
    // progress.
    const qint64 beforeFile = request.size();

    AnswerReader answer(maxAnswerBytes);
    bool requestQueued = false;
    bool tailQueued = false;
    qint64 fileQueued = 0;
    qint64 written = 0;
    qint64 reported = 0;
    // Connected after the nudge, yet the count is up to date when the loop runs, because the nudge
    // only starts a timer.
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &wake, [&written](qint64 bytes) { written += bytes; });

    while (true) {
        if (cancel && cancel->cancelled()) {
            socket.abort();
            throw NetworkError(NetworkError::Kind::Cancelled, QStringLiteral("Cancelled"));
        }
        if (deadline.hasExpired()) {
            socket.abort();
            throw NetworkError(NetworkError::Kind::Timeout,
                QStringLiteral("No complete answer from %1 within %2 ms")
                    .arg(url.toString(QUrl::RemoveQuery))
                    .arg(timeout.count()));
        }
        if (socket.state() == QAbstractSocket::ConnectedState) {
            if (!requestQueued) {
                socket.write(request);
                requestQueued = true;
            }
            // A peer may answer (and refuse) before it has the whole body.
            while (!answer.complete() && fileQueued < fileSize && socket.bytesToWrite() < queuedBytes) {
                // The queue is checked before each piece, so it can reach just under 5 MiB: almost
                // 4 MiB waiting plus 1 MiB more. The min() keeps a file that grew meanwhile from
                // exceeding the announced length.
                const QByteArray piece = file.read(std::min(pieceBytes, fileSize - fileQueued));
                // The file ended early or could not be read; the promised Content-Length can no
                // longer be met.
                if (piece.isEmpty())
                    throw std::runtime_error(QStringLiteral("Cannot read %1").arg(filePath).toStdString());
                socket.write(piece);
                fileQueued += piece.size();
            }
            // With an empty file this holds on the first connected pass, so the tail directly
            // follows the request.
            if (fileQueued == fileSize && !tailQueued) {
                socket.write(tail);
                tailQueued = true;
            }
        }
        // With beforeFile 500 and a 1000-byte file, 300 written gives 0, 900 gives 400, and 1700,
        // which includes tail bytes, gives 1000.
        const qint64 fileSent = std::clamp<qint64>(written - beforeFile, 0, fileSize);
        if (onFileProgress && fileSent > reported) {
            reported = fileSent;
            onFileProgress(fileSent);
        }
        // Read before the state check below, so that bytes which arrived just before the peer
        // closed still count.
        if (socket.bytesAvailable() > 0 && !answer.take(socket.readAll())) {
            socket.abort();
            throw NetworkError(NetworkError::Kind::Other, QStringLiteral("Malformed answer from %1").arg(url.host()));
        }
        if (answer.complete()) {
            socket.abort();
            co_return answer.response();
        }
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            if (answer.finishAtClose())
                co_return answer.response();
            // The request is queued on the first connected pass, so without it the socket error
            // tells why connecting failed.
            if (!requestQueued)
                throw NetworkError(kindOf(socket.error()), socket.errorString());
            throw NetworkError(NetworkError::Kind::Other,
                answer.started() ? QStringLiteral("Connection closed before the whole answer arrived")
                                 : QStringLiteral("Connection closed: %1").arg(socket.errorString()));
        }
        // A deadline without end reports -1 as its remaining time, hence the separate case. Waits
        // are capped at an hour, which fits an int; a longer deadline simply takes another pass.
        const qint64 left = deadline.isForever() ? 3'600'000 : std::max<qint64>(0, deadline.remainingTime());
        // An active timer is a nudge that came during this pass; starting the long wait over it
        // would delay that wake-up.
        if (!wake.isActive())
            wake.start(int(std::min<qint64>(left, 3'600'000)));
        co_await qCoro(wake).waitForTimeout();
    }
}

} // namespace velstrom
