#pragma once

#include "http_head.h"

#include <QByteArray>

namespace velstrom::relay {

// Picks one message body out of the bytes of a connection as they arrive,
// in whichever framing the message announced.
class BodyReader {
public:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class Result { NeedMore, Done, Malformed };

    BodyReader() = default;
    BodyReader(Framing framing, qint64 length);

    Framing framing() const { return m_framing; }
    bool done() const { return m_done; }
    // Moves the body's payload at the front of `input` to `out`; whatever
    // follows the body (a pipelined message) stays in `input`.
    Result take(QByteArray &input, QByteArray *out);

private:
    Framing m_framing = Framing::None;
    qint64 m_remaining = 0;
    ChunkedDecoder m_chunks;
    bool m_done = true;
};

} // namespace velstrom::relay
