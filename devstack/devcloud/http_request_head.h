#pragma once

#include "http_types.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace velstrom::devcloud {

// How a request's body follows its head.
struct RequestFraming {
    bool chunked = false;
    qint64 length = 0; // Content-Length; 0 when chunked or absent
    bool http10 = false;
};

// Reads a request head (the bytes before the blank line) into `request`;
// the status to refuse it with when it is malformed.
std::optional<int> parseRequestHead(const QByteArray &head, HttpServerRequest *request, RequestFraming *framing);

// Takes a chunked body from the front of a connection's bytes as they arrive.
class ChunkedBodyReader {
public:
    enum class Result { NeedMore, Done, Malformed };

    // Hands the payload at the front of `buffer` to `append` and removes what
    // it read; bytes after the body stay in `buffer`.
    Result read(QByteArray &buffer, const std::function<void(const QByteArray &)> &append);

private:
    enum class State { Size, Data, Trailer };
    State m_state = State::Size;
    qint64 m_remaining = 0;
};

} // namespace velstrom::devcloud
