/*
 * Cuts one message body out of a growing byte buffer, counting bytes itself for a known length and
 * leaving chunked framing to ChunkedDecoder.
 */
#include "body_reader.h"

namespace velstrom::relay {

BodyReader::BodyReader(Framing framing, qint64 length)
    : m_framing(framing)
    , m_remaining(length)
    , m_done(framing == Framing::None || (framing == Framing::Length && length <= 0))
{
}

BodyReader::Result BodyReader::take(QByteArray &input, QByteArray *out)
{
    if (m_done)
        return Result::Done;
    switch (m_framing) {
    case Framing::None:
        break;
    case Framing::Length: {
        // With 10 bytes remaining and 14 in the input, 10 move to the output and 4 stay for the
        // next message.
        const qint64 take = qMin<qint64>(m_remaining, input.size());
        out->append(input.constData(), take);
        input.remove(0, take);
        m_remaining -= take;
        m_done = m_remaining == 0;
        break;
    }
    case Framing::Chunked:
        switch (m_chunks.feed(input, out)) {
        case ChunkedDecoder::Result::Malformed:
            return Result::Malformed;
        case ChunkedDecoder::Result::Done:
            m_done = true;
            break;
        case ChunkedDecoder::Result::NeedMore:
            break;
        }
        break;
    case Framing::UntilClose:
        // This framing does not reach Done here; the caller must treat the peer's close as the
        // end.
        out->append(input);
        input.clear();
        break;
    }
    return m_done ? Result::Done : Result::NeedMore;
}

} // namespace velstrom::relay
