/*
 * Turns encoded picture bytes into images on a worker thread. submit() starts a decode or, while
 * one runs, parks the bytes in m_pending; finished() starts the parked frame and then reports the
 * result. decode() gives JPEG data to JpegFrameReader first and uses QImageReader for other
 * formats and for JPEGs reported as Unsupported. The worker gets its own bytes and target and
 * touches no member.
 */
#include "phonelink/phone_frame_decoder.h"

#include "phonelink/jpeg_frame_reader.h"
#include "phonelink/phone_live_rules.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace velstrom {

PhoneFrameDecoder::PhoneFrameDecoder(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, &PhoneFrameDecoder::finished);
}

PhoneFrameDecoder::~PhoneFrameDecoder()
{
    // A running decode is not interrupted; waiting here keeps it from outliving the decoder.
    m_watcher.waitForFinished();
}

QSize PhoneFrameDecoder::reducedSize(QSize full, QSize target)
{
    if (!target.isValid() || target.isEmpty())
        return full;
    // Rounded up as the JPEG decoder rounds its reduced sizes.
    QSize best = full;
    for (int denominator = 2; denominator <= 8; denominator *= 2) {
        const QSize next(
            (full.width() + denominator - 1) / denominator, (full.height() + denominator - 1) / denominator);
        // Stops only when both sides fall short, as one covering side is enough for a picture
        // fitted inside the target. Full 1080x2400 with target 500x1000: 540x1200 is kept, 270x600
        // is too small, so 540x1200 is returned.
        if (next.width() < target.width() && next.height() < target.height())
            break;
        best = next;
    }
    return best;
}

QImage PhoneFrameDecoder::decode(const QByteArray &bytes, QSize target, QSize *fullSize)
{
    if (bytes.size() < 4)
        return {};
    // A JPEG that was cut short would decode with a grey tail: it must end
    // with its end-of-image marker.
    const bool jpeg = bytes.startsWith("\xFF\xD8");
    if (jpeg && !bytes.endsWith("\xFF\xD9"))
        return {};
    if (jpeg) {
        JpegFrameReader::Frame frame = JpegFrameReader::read(bytes, PhoneLiveRules::maxFrameSide, reducedSize, target);
        if (frame.outcome == JpegFrameReader::Outcome::Refused)
            return {};
        if (frame.outcome == JpegFrameReader::Outcome::Read) {
            if (fullSize)
                *fullSize = frame.fullSize;
            return std::move(frame.image);
        }
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // The size is checked before read(), so an oversized picture is turned away before its pixels
    // are decoded.
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > PhoneLiveRules::maxFrameSide
        || size.height() > PhoneLiveRules::maxFrameSide)
        return {};
    const QSize reduced = reducedSize(size, target);
    if (reduced != size)
        reader.setScaledSize(reduced);
    QImage image = reader.read();
    if (image.isNull() || image.size() != reduced)
        return {};
    if (fullSize)
        *fullSize = size;
    return image;
}

void PhoneFrameDecoder::submit(QByteArray bytes, QSize target)
{
    m_target = target;
    if (m_watcher.isRunning()) {
        // Only a waiting frame that gets replaced counts as dropped.
        if (m_pending)
            ++m_dropped;
        m_pending = std::move(bytes);
        return;
    }
    start(std::move(bytes));
}

void PhoneFrameDecoder::start(QByteArray bytes)
{
    m_watcher.setFuture(QtConcurrent::run([data = std::move(bytes), target = m_target] {
        Result result;
        result.image = decode(data, target, &result.size);
        return result;
    }));
}

void PhoneFrameDecoder::finished()
{
    // Fetched first, because start() gives the watcher a new future and this result could then no
    // longer be read from it.
    const Result result = m_watcher.result();
    if (m_pending) {
        QByteArray next = std::move(*m_pending);
        m_pending.reset();
        start(std::move(next));
    }
    if (result.image.isNull())
        Q_EMIT rejected();
    else
        Q_EMIT decoded(result.image, result.size);
}

} // namespace velstrom
