/*
 * Turns raw connection bytes into a request head and, for chunked requests, into body payload.
 * parseRequestHead() works once on a complete head and reports through RequestFraming how the body
 * is delimited. ChunkedBodyReader then works incrementally, keeping its state between calls, so a
 * chunk may be split across reads at any byte.
 */
#include "http_request_head.h"

#include <QList>

namespace velstrom::devcloud {

std::optional<int> parseRequestHead(const QByteArray &head, HttpServerRequest *request, RequestFraming *framing)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // Exactly three parts are required, so a doubled space yields an extra empty part and a 400.
    if (requestLine.size() != 3 || !requestLine.at(1).startsWith('/'))
        return 400;
    request->method = requestLine.at(0);
    request->target = requestLine.at(1);
    const qsizetype q = request->target.indexOf('?');
    request->rawPath = q < 0 ? request->target : request->target.left(q);
    request->rawQuery = q < 0 ? QByteArray() : request->target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // The first colon splits the line, so "Host: localhost:80" keeps "localhost:80" as its
        // value.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    *framing = RequestFraming {};
    framing->http10 = requestLine.at(2) == "HTTP/1.0";
    framing->chunked = request->header("Transfer-Encoding").toLower().contains("chunked");
    // With chunked framing Content-Length is not read and length stays 0.
    if (!framing->chunked && request->hasHeader("Content-Length")) {
        bool ok = false;
        framing->length = request->header("Content-Length").toLongLong(&ok);
        if (!ok || framing->length < 0)
            return 400;
    }
    return std::nullopt;
}

ChunkedBodyReader::Result ChunkedBodyReader::read(
    QByteArray &buffer, const std::function<void(const QByteArray &)> &append)
{
    for (;;) {
        if (m_state == State::Size) {
            const qsizetype eol = buffer.indexOf("\r\n");
            if (eol < 0)
                return Result::NeedMore;
            bool ok = false;
            // Hexadecimal, with any extension after ';' dropped: "1a;x=1" means 26 bytes.
            const QByteArray sizeText = buffer.left(eol).split(';').value(0).trimmed();
            m_remaining = sizeText.toLongLong(&ok, 16);
            buffer.remove(0, eol + 2);
            if (!ok || m_remaining < 0)
                return Result::Malformed;
            m_state = m_remaining == 0 ? State::Trailer : State::Data;
        } else if (m_state == State::Data) {
            const qint64 take = qMin<qint64>(m_remaining, buffer.size());
            append(buffer.left(take));
            buffer.remove(0, take);
            m_remaining -= take;
            // When the payload is complete but its CRLF is not, the state stays Data with nothing
            // remaining; the next call takes 0 bytes and checks the CRLF then.
            if (m_remaining > 0 || buffer.size() < 2)
                return Result::NeedMore;
            if (!buffer.startsWith("\r\n"))
                return Result::Malformed;
            buffer.remove(0, 2);
            m_state = State::Size;
        } else {
            const qsizetype eol = buffer.indexOf("\r\n");
            if (eol < 0)
                return Result::NeedMore;
            // Trailer fields are discarded up to the empty line. The state stays Trailer after
            // Done, so each body needs a fresh reader.
            const bool last = eol == 0;
            buffer.remove(0, eol + 2);
            if (last)
                return Result::Done;
        }
    }
}

} // namespace velstrom::devcloud
