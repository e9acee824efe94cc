/*
 * Parses HTTP/1.x heads strictly, answers questions about their fields, and decodes and encodes
 * chunked bodies. parseRequest() and parseResponse() check the start line themselves, then share
 * parseFields() for the rest. The framing queries, isChunked() and contentLength(), work on the
 * collected fields and are separate from parsing, so a head can parse well and still carry a
 * length the caller must refuse. ChunkedDecoder keeps its state between calls, which lets a body
 * arrive in pieces of any size.
 */
#include "http_head.h"

#include <algorithm>
#include <cstring>

namespace velstrom::relay {

namespace {
bool isTokenChar(char c)
{
    // strchr() also finds the terminating zero of its string, so a zero byte has to be ruled out
    // before the call.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isToken(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Control bytes (a bare CR above all) end a line for some readers and not for
// others; the relay writes every field it reads back out, so it takes none.
bool isFieldText(const QByteArray &text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return (uchar(c) < 0x20 && c != '\t') || c == 0x7f; });
}

bool parseFields(const QList<QByteArray> &lines, HeaderList *headers)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Obsolete line folding and names that are not tokens are request smuggling material: refuse.
        if (colon <= 0 || !isToken(line.left(colon)))
            return false;
        // An empty value is allowed; only the name must be non-empty.
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isFieldText(value))
            return false;
        headers->append({line.left(colon), value});
    }
    return true;
}

QList<QByteArray> splitLines(const QByteArray &raw)
{
    // split() returns at least one element even for empty input, so taking lines[0] is valid. Only
    // the first line loses its CR here; parseFields() strips the others.
    QList<QByteArray> lines = raw.split('\n');
    QByteArray &first = lines[0];
    if (first.endsWith('\r'))
        first.chop(1);
    return lines;
}
} // namespace

QByteArray HttpHead::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // An absent field and one with an empty value look the same here; hasHeader() tells them
    // apart.
    return {};
}

bool HttpHead::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> HttpHead::listOf(const QByteArray &name) const
{
    QList<QByteArray> elements;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // "Connection: Keep-Alive, , X-Foo" gives "keep-alive" and "x-foo": blank elements vanish,
        // and lower case lets callers compare directly.
        for (const QByteArray &element : value.split(',')) {
            if (!element.trimmed().isEmpty())
                elements.append(element.trimmed().toLower());
        }
    }
    return elements;
}

bool HttpHead::isChunked() const
{
    // Only chunked alone: a coding before it would be lost on the way through.
    return listOf("Transfer-Encoding") == QList<QByteArray> {"chunked"};
}

qint64 HttpHead::contentLength() const
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (key.compare("Content-Length", Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    if (values.isEmpty())
        return -1;
    // A second length, even an equal one, or one that is not plain digits is
    // read differently by different agents: as bad as a broken one.
    const QByteArray &text = values.first();
    // toLongLong() would also take a sign, so "+5" is ruled out by the digit test. A run of digits
    // too large for 64 bits passes that test and is caught by ok instead.
    const bool digits
        = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    bool ok = false;
    const qint64 length = text.toLongLong(&ok);
    if (values.size() > 1 || !digits || !ok)
        return -2;
    return length;
}

bool HttpHead::keepAlive() const
{
    const QList<QByteArray> connection = listOf("Connection");
    // The default depends on the version: HTTP/1.0 closes unless asked to stay, later versions
    // stay unless asked to close.
    if (version == "HTTP/1.0")
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

bool HttpHead::parseRequest(const QByteArray &raw, HttpHead *head)
{
    const QList<QByteArray> lines = splitLines(raw);
    const QList<QByteArray> parts = lines.value(0).split(' ');
    const auto visible = [](char c) { return uchar(c) > 0x20 && uchar(c) < 0x7f; };
    // Splitting on single spaces makes a doubled space produce a fourth part, which is refused.
    // The target must be a path, so absolute URLs and "*" fail too.
    if (parts.size() != 3 || !isToken(parts.at(0)) || !parts.at(1).startsWith('/')
        || !std::all_of(parts.at(1).begin(), parts.at(1).end(), visible)
        || (parts.at(2) != "HTTP/1.1" && parts.at(2) != "HTTP/1.0"))
        return false;
    head->method = parts.at(0);
    head->target = parts.at(1);
    head->version = parts.at(2);
    // Fields are appended to the list, so the caller should pass a fresh HttpHead.
    return parseFields(lines, &head->headers);
}

bool HttpHead::parseResponse(const QByteArray &raw, HttpHead *head)
{
    const QList<QByteArray> lines = splitLines(raw);
    const QByteArray &start = lines.value(0);
    const qsizetype firstSpace = start.indexOf(' ');
    if (firstSpace <= 0 || !start.startsWith("HTTP/1."))
        return false;
    const qsizetype secondSpace = start.indexOf(' ', firstSpace + 1);
    bool ok = false;
    head->version = start.left(firstSpace);
    // For "HTTP/1.1 200 OK" the spaces are at 8 and 12, giving three characters from 9. Without a
    // reason there is no second space, and -1 takes the rest of the line.
    const QByteArray status = start.mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1);
    head->status = status.toInt(&ok);
    head->reason = secondSpace < 0 ? QByteArray() : start.mid(secondSpace + 1);
    // The length and digit tests refuse forms that toInt() would accept, such as "+20" or "0200".
    const bool digits
        = status.size() == 3 && std::all_of(status.begin(), status.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!ok || !digits || head->status < 100 || !isFieldText(head->reason))
        return false;
    return parseFields(lines, &head->headers);
}

HeaderList HttpHead::endToEndHeaders() const
{
    // Transfer-Encoding goes as well, so a caller that forwards a chunked body has to add the
    // field again. Content-Length stays unless a Connection field names it.
    QList<QByteArray> hopByHop {"connection", "keep-alive", "proxy-connection", "proxy-authenticate",
        "proxy-authorization", "te", "trailer", "transfer-encoding", "upgrade"};
    hopByHop.append(listOf("Connection")); // every Connection field counts
    HeaderList kept;
    for (const auto &entry : headers) {
        if (!hopByHop.contains(entry.first.toLower()))
            kept.append(entry);
    }
    return kept;
}

QByteArray HttpHead::serializeFields(const HeaderList &headers)
{
    QByteArray out;
    // The blank line that ends a head is left to the caller.
    for (const auto &[key, value] : headers)
        out += key + ": " + value + "\r\n";
    return out;
}

ChunkedDecoder::Result ChunkedDecoder::feed(QByteArray &input, QByteArray *out)
{
    // pos marks what has been consumed; the input is trimmed once at the end instead of after each
    // step. For "5\r\nhello\r\n0\r\n\r\n" the states run Size, Data, DataEnd, Size, Trailer, Done.
    qsizetype pos = 0;
    Result result = Result::NeedMore;
    while (result == Result::NeedMore && pos < input.size()) {
        if (m_state == State::Size || m_state == State::Trailer) {
            const qsizetype eol = input.indexOf("\r\n", pos);
            if (eol < 0) {
                // An unfinished line stays in the input for the next call, but only up to 8192
                // bytes, so a peer that sends no line end cannot make the buffer grow without
                // limit.
                if (input.size() - pos > 8192)
                    result = Result::Malformed;
                break;
            }
            const QByteArray line = input.mid(pos, eol - pos);
            pos = eol + 2;
            if (m_state == State::Trailer) {
                if (line.isEmpty()) {
                    m_state = State::Done;
                    result = Result::Done;
                }
                // Trailer fields are read and dropped; the empty line after them ends the body.
                continue;
            }
            bool ok = false;
            // Anything after ";" is a chunk extension and is ignored: "1a;x=y" means 26 bytes.
            const QByteArray sizeText = line.split(';').value(0).trimmed();
            m_remaining = sizeText.toLongLong(&ok, 16);
            if (!ok || m_remaining < 0 || sizeText.isEmpty()) {
                result = Result::Malformed;
                break;
            }
            m_state = m_remaining == 0 ? State::Trailer : State::Data;
        } else if (m_state == State::Data) {
            const qint64 take = qMin<qint64>(m_remaining, input.size() - pos);
            out->append(input.constData() + pos, take);
            pos += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = State::DataEnd;
        } else if (m_state == State::DataEnd) {
            // The CRLF after the data may itself be split between two reads, so wait until both
            // bytes are here.
            if (input.size() - pos < 2)
                break;
            if (input.mid(pos, 2) != "\r\n") {
                result = Result::Malformed;
                break;
            }
            pos += 2;
            m_state = State::Size;
        } else {
            result = Result::Done;
        }
    }
    input.remove(0, pos);
    // A call made after the end with empty input skips the loop, so the stored state decides, not
    // the local result.
    return m_state == State::Done ? Result::Done : result;
}

QByteArray encodeChunk(const QByteArray &payload)
{
    // An empty payload would end the body, so callers streaming data must skip empty pieces. 26
    // bytes are framed with the size line "1a".
    if (payload.isEmpty())
        return "0\r\n\r\n";
    return QByteArray::number(payload.size(), 16) + "\r\n" + payload + "\r\n";
}

} // namespace velstrom::relay
