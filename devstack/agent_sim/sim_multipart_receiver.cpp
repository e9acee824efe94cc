/*
 * Takes a multipart/form-data body in pieces of any size and yields text fields held in memory and
 * one file on disk. feed() drives a state machine: a delimiter leads to a part's headers,
 * startPart() decides between field and file, takeBody() stores content up to the next delimiter
 * and finishPart() closes the part. Bytes that cannot be judged yet wait in m_buffer for the next
 * call. A failure is final and removes the partial file, and a finished file outlives the object
 * only if commitTo() has renamed it.
 */
#include "sim_multipart_receiver.h"

#include <QDir>
#include <QRandomGenerator>

namespace velstrom::sim {

namespace {

constexpr qsizetype maxFieldBytes = 64 * 1024;
constexpr qsizetype maxHeadBytes = 16 * 1024;
constexpr int maxFields = 32;

// A parameter of a Content-Disposition header: name="value" (quotes and
// backslash escapes undone) or name=value.
QString dispositionParameter(const QByteArray &header, const QByteArray &name)
{
    const QByteArray lower = header.toLower();
    qsizetype at = 0;
    // The search runs on the lowercase copy, which has the same offsets as the original, so `name`
    // must be given in lowercase while the value keeps its case. Looking for "name" also hits the
    // end of "filename=", but the "e" before it fails the word-start test.
    while ((at = lower.indexOf(name + '=', at)) >= 0) {
        const bool wordStart = at == 0 || lower.at(at - 1) == ';' || lower.at(at - 1) == ' ';
        at += name.size() + 1;
        if (!wordStart)
            continue;
        QByteArray value;
        if (at < header.size() && header.at(at) == '"') {
            for (qsizetype i = at + 1; i < header.size(); ++i) {
                const char c = header.at(i);
                // A backslash takes the next byte literally, so an escaped quote does not end the
                // value.
                if (c == '\\' && i + 1 < header.size()) {
                    value += header.at(++i);
                } else if (c == '"') {
                    break;
                } else {
                    value += c;
                }
            }
        } else {
            const qsizetype end = header.indexOf(';', at);
            value = header.mid(at, end < 0 ? -1 : end - at).trimmed();
        }
        return QString::fromUtf8(value);
    }
    return {};
}

} // namespace

// The delimiter includes the CRLF before the boundary, so that line break never counts as part
// content. m_matcher is built from m_delimiter, which therefore has to stay declared before it.
SimMultipartReceiver::SimMultipartReceiver(QByteArray boundary, QString folder)
    : m_delimiter("\r\n--" + boundary)
    , m_matcher(m_delimiter)
    , m_folder(std::move(folder))
{
    // The first boundary has no CRLF before it.
    m_buffer = "\r\n";
}

SimMultipartReceiver::~SimMultipartReceiver()
{
    discard();
}

QByteArray SimMultipartReceiver::boundaryOf(const QByteArray &contentType)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return {};
    QByteArray boundary = dispositionParameter(contentType, "boundary").toUtf8();
    // MIME allows boundaries of up to 70 characters. An empty one would make every line starting
    // with two dashes a delimiter.
    if (boundary.isEmpty() || boundary.size() > 70)
        return {};
    return boundary;
}

// Returns false so that callers can fail and leave in one statement.
bool SimMultipartReceiver::fail(const QString &message)
{
    m_state = State::Failed;
    m_error = message;
    discard();
    return false;
}

// Closes before removing, since Windows does not delete an open file. Resetting m_file makes a
// second call do nothing.
void SimMultipartReceiver::discard()
{
    if (m_out) {
        m_out->close();
        m_out.reset();
    }
    if (!m_file.partialPath.isEmpty())
        QFile::remove(m_file.partialPath);
    m_file = {};
}

// Works once, after the closing delimiter. QFile::rename does not overwrite, so an existing target
// gives false and the partial file stays for another try. Clearing the path hands the file to the
// caller, as discard() no longer knows it.
bool SimMultipartReceiver::commitTo(const QString &target)
{
    if (m_state != State::Done || m_file.partialPath.isEmpty())
        return false;
    if (!QFile::rename(m_file.partialPath, target))
        return false;
    m_file.partialPath.clear();
    return true;
}

bool SimMultipartReceiver::startPart(const QByteArray &head)
{
    QByteArray disposition;
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // 20 is the length of "content-disposition:"; if the header is repeated, the last one
        // counts.
        if (trimmed.toLower().startsWith("content-disposition:"))
            disposition = trimmed.mid(20).trimmed();
    }
    if (!disposition.toLower().startsWith("form-data"))
        return fail(QStringLiteral("a part without form-data disposition"));
    m_partName = dispositionParameter(disposition, "name");
    m_partIsFile = disposition.toLower().contains("filename=");
    m_fieldValue.clear();
    if (m_partIsFile) {
        // partialPath stays set after the first file part is finished, so a second file part fails
        // the whole body and the first file is deleted too.
        if (!m_file.partialPath.isEmpty())
            return fail(QStringLiteral("only one file part is accepted"));
        QDir().mkpath(m_folder);
        m_file.field = m_partName;
        m_file.fileName = dispositionParameter(disposition, "filename");
        m_file.partialPath = QDir(m_folder).filePath(
            QStringLiteral(".partial-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
        m_out = std::make_unique<QFile>(m_file.partialPath);
        if (!m_out->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return fail(QStringLiteral("cannot write the received file"));
    } else if (m_fields.size() >= maxFields) {
        return fail(QStringLiteral("too many fields"));
    }
    m_state = State::Body;
    return true;
}

bool SimMultipartReceiver::takeBody(QByteArrayView data)
{
    if (data.isEmpty())
        return true;
    if (m_partIsFile) {
        if (m_out->write(data.data(), data.size()) != data.size())
            return fail(QStringLiteral("cannot write the received file"));
        m_file.size += data.size();
        return true;
    }
    // Tested before appending, so a field may hold exactly 65536 bytes.
    if (m_fieldValue.size() + data.size() > maxFieldBytes)
        return fail(QStringLiteral("a text field is too long"));
    m_fieldValue += data;
    return true;
}

// Most of a large file arrives in pieces with no delimiter in them; such a
// piece goes to the file as it is, without passing through the buffer, so a
// received byte is copied once here instead of three times. False when the
// piece holds or may start a delimiter and needs the general path.
bool SimMultipartReceiver::takeFileChunk(const QByteArray &chunk)
{
    // The longest start of a delimiter that a tail can hold: boundary "abc" gives a delimiter of 7
    // bytes and a tail of 6.
    const qsizetype keep = m_delimiter.size() - 1;
    if (m_state != State::Body || !m_partIsFile || m_buffer.size() > keep || chunk.size() <= keep)
        return false;
    // A delimiter may also straddle the kept tail and the piece's start.
    if (m_matcher.indexIn(chunk) >= 0 || m_matcher.indexIn(m_buffer + chunk.left(keep)) >= 0)
        return false;
    // The old tail comes first to keep the byte order. With a tail of 6, a piece of 1000 bytes
    // writes 994 and holds back 6.
    if (!takeBody(m_buffer) || !takeBody(QByteArrayView(chunk).first(chunk.size() - keep)))
        return true; // failed; the state says so
    m_buffer = chunk.right(keep);
    return true;
}

// The file is closed here so that it can be renamed later. A repeated field name replaces the
// earlier value.
bool SimMultipartReceiver::finishPart()
{
    if (m_partIsFile) {
        if (!m_out->flush())
            return fail(QStringLiteral("cannot write the received file"));
        m_out->close();
        m_out.reset();
    } else {
        m_fields.insert(m_partName, QString::fromUtf8(m_fieldValue));
    }
    return true;
}

// True means only that nothing is wrong so far; complete() tells whether the closing delimiter was
// seen.
bool SimMultipartReceiver::feed(const QByteArray &chunk)
{
    if (m_state == State::Failed)
        return false;
    if (m_state == State::Done)
        return true; // the epilogue is ignored
    if (takeFileChunk(chunk))
        return m_state != State::Failed;
    m_buffer += chunk;
    while (true) {
        switch (m_state) {
        case State::Preamble:
        case State::Body: {
            const qsizetype at = m_matcher.indexIn(m_buffer);
            if (at < 0) {
                // Keep a tail that may hold the start of a delimiter.
                const qsizetype keep = m_delimiter.size() - 1;
                // Text before the first delimiter is dropped, while body bytes are stored before
                // they leave the buffer.
                if (m_buffer.size() > keep) {
                    if (m_state == State::Body && !takeBody(m_buffer.left(m_buffer.size() - keep)))
                        return false;
                    m_buffer.remove(0, m_buffer.size() - keep);
                }
                return true;
            }
            // After a delimiter: "--" ends the body, CRLF starts a part.
            if (m_buffer.size() < at + m_delimiter.size() + 2)
                return true;
            // Nothing is consumed until both bytes after the delimiter are there; otherwise the
            // next call would not find the delimiter again.
            if (m_state == State::Body) {
                if (!takeBody(m_buffer.left(at)) || !finishPart())
                    return false;
            }
            const QByteArray after = m_buffer.mid(at + m_delimiter.size(), 2);
            m_buffer.remove(0, at + m_delimiter.size() + 2);
            if (after == "--") {
                m_state = State::Done;
                m_buffer.clear();
                return true;
            }
            if (after != "\r\n")
                return fail(QStringLiteral("malformed boundary line"));
            m_state = State::Headers;
            break;
        }
        case State::Headers: {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > maxHeadBytes)
                    return fail(QStringLiteral("part headers too large"));
                return true;
            }
            const QByteArray head = m_buffer.left(end);
            // The body follows; an empty one is its closing delimiter right away.
            m_buffer.remove(0, end + 4);
            if (!startPart(head))
                return false;
            break;
        }
        case State::Done:
        case State::Failed:
            return m_state == State::Done;
        }
    }
}

} // namespace velstrom::sim
