#include "phonelink/phone_frame_decoder.h"

#include "phonelink/phone_live_rules.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace velstrom {

PhoneFrameDecoder::PhoneFrameDecoder(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, &PhoneFrameDecoder::finished);
}

PhoneFrameDecoder::~PhoneFrameDecoder()
{
    m_watcher.waitForFinished();
}

QImage PhoneFrameDecoder::decode(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return {};
    // A JPEG that was cut short would decode with a grey tail: it must end
    // with its end-of-image marker.
    const bool jpeg = bytes.startsWith("\xFF\xD8");
    if (jpeg && !bytes.endsWith("\xFF\xD9"))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > PhoneLiveRules::maxFrameSide
        || size.height() > PhoneLiveRules::maxFrameSide)
        return {};
    QImage image = reader.read();
    if (image.isNull() || image.size() != size)
        return {};
    // The scene graph uploads this format without converting it.
    return image.convertToFormat(QImage::Format_RGBX8888);
}

void PhoneFrameDecoder::submit(QByteArray bytes)
{
    if (m_watcher.isRunning()) {
        if (m_pending)
            ++m_dropped;
        m_pending = std::move(bytes);
        return;
    }
    start(std::move(bytes));
}

void PhoneFrameDecoder::start(QByteArray bytes)
{
    m_watcher.setFuture(QtConcurrent::run([data = std::move(bytes)] { return decode(data); }));
}

void PhoneFrameDecoder::finished()
{
    const QImage image = m_watcher.result();
    if (m_pending) {
        QByteArray next = std::move(*m_pending);
        m_pending.reset();
        start(std::move(next));
    }
    if (image.isNull())
        Q_EMIT rejected();
    else
        Q_EMIT decoded(image);
}

} // namespace velstrom
