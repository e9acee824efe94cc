#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace velstrom::relay {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The start line and header fields of one HTTP/1.x message.
struct HttpHead {
    // Request: method, target, version. Response: version, status, reason.
    QByteArray method;
    QByteArray target;
    QByteArray version;
    int status = 0;
    QByteArray reason;
    HeaderList headers;

    // The first field of that name.
    QByteArray header(const QByteArray &name) const;
    // The comma-separated elements of every field of that name, lower case.
    QList<QByteArray> listOf(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    bool isChunked() const;
    // -1 when absent; -2 when malformed.
    qint64 contentLength() const;
    // Whether the sender wants the connection kept after this message.
    bool keepAlive() const;

    // Parses "<start line>\r\n<fields>\r\n" (without the blank line).
    static bool parseRequest(const QByteArray &raw, HttpHead *head);
    static bool parseResponse(const QByteArray &raw, HttpHead *head);

    // The fields without hop-by-hop ones (RFC 9110 7.6.1), including those
    // the Connection field names; everything else passes unchanged.
    HeaderList endToEndHeaders() const;
    static QByteArray serializeFields(const HeaderList &headers);
};

// Reads a chunked body as it arrives and hands out the payload bytes.
class ChunkedDecoder {
public:
    enum class Result { NeedMore, Done, Malformed };
    // Consumes from the front of `input`, appending payload to `out`.
    Result feed(QByteArray &input, QByteArray *out);
    bool done() const { return m_state == State::Done; }

private:
    enum class State { Size, Data, DataEnd, Trailer, Done };
    State m_state = State::Size;
    qint64 m_remaining = 0;
};

// One chunk in the chunked framing ("" gives the last chunk).
QByteArray encodeChunk(const QByteArray &payload);

} // namespace velstrom::relay
