/*
 * Finds the metadata and the data part of a multipart upload by reading just the two ends of the
 * body. The metadata and the data part's headers come from the first window, the closing delimiter
 * from the last one, and the data itself is reported as an offset and a length.
 */
#include "multipart_body.h"

#include <QIODevice>
#include <QList>

namespace velstrom::devcloud {

namespace {
// Also the limit for everything before the data: metadata and part headers that do not fit in it
// make the parse fail.
constexpr qint64 kWindow = 64 * 1024;

// The parameter name matches in either case, but the value keeps its case, since boundaries are
// case-sensitive.
QByteArray boundaryOf(const QByteArray &contentType)
{
    for (QByteArray parameter : contentType.split(';')) {
        parameter = parameter.trimmed();
        if (parameter.toLower().startsWith("boundary=")) {
            QByteArray value = parameter.mid(9).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// name must be given in lower case, as just the line's side is lowered.
QByteArray headerValue(const QByteArray &headers, const QByteArray &name)
{
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}
} // namespace

// On false, out may already be partly filled.
bool parseMultipartRelated(const QByteArray &contentTypeHeader, QIODevice *body, MultipartBody *out)
{
    if (!contentTypeHeader.toLower().startsWith("multipart/"))
        return false;
    const QByteArray boundary = boundaryOf(contentTypeHeader);
    if (boundary.isEmpty() || !body->seek(0))
        return false;
    const qint64 size = body->size();
    const QByteArray head = body->read(qMin(size, kWindow));
    const QByteArray delimiter = "--" + boundary;

    qsizetype pos = head.indexOf(delimiter);
    if (pos < 0)
        return false;
    pos = head.indexOf("\r\n", pos);
    // Starts at the delimiter's own line end, so a part without headers, just an empty line, is
    // found too.
    const qsizetype metaHeadersEnd = pos < 0 ? -1 : head.indexOf("\r\n\r\n", pos);
    if (metaHeadersEnd < 0)
        return false;
    const qsizetype metaStart = metaHeadersEnd + 4;
    const qsizetype metaEnd = head.indexOf("\r\n" + delimiter, metaStart);
    if (metaEnd < 0)
        return false;
    out->metadata = head.mid(metaStart, metaEnd - metaStart);
    const qsizetype dataHeadersStart = head.indexOf("\r\n", metaEnd + 2 + delimiter.size());
    const qsizetype dataHeadersEnd = dataHeadersStart < 0 ? -1 : head.indexOf("\r\n\r\n", dataHeadersStart);
    if (dataHeadersEnd < 0)
        return false;
    out->dataContentType = headerValue(head.mid(dataHeadersStart, dataHeadersEnd - dataHeadersStart), "content-type");
    out->dataOffset = dataHeadersEnd + 4;

    const QByteArray closing = "\r\n" + delimiter + "--";
    const qint64 tailStart = qMax<qint64>(out->dataOffset, size - kWindow);
    if (!body->seek(tailStart))
        return false;
    const QByteArray tail = body->read(size - tailStart);
    // The last match is taken, so object bytes that look like the closing delimiter do not cut the
    // data short.
    const qsizetype end = tail.lastIndexOf(closing);
    if (end < 0)
        return false;
    // With a size of 200000 and dataOffset 300, tailStart is 134464; a match at 65500 gives a
    // length of 199664.
    out->dataLength = tailStart + end - out->dataOffset;
    return out->dataLength >= 0;
}

} // namespace velstrom::devcloud
