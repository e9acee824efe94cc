/*
 * Encodes text into a small one-bit image when the text changes and scales that image up when
 * painting. setText() stores the image, so repaints and resizes don't encode again. An empty or
 * unencodable text leaves a plain white item.
 */
#include "desktop/transfers/qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace velstrom {

namespace {
constexpr int quietZone = 4;
}

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

QImage QrCodeItem::encode(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits; the deleter frees it on each
    // return path.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    // A code 21 modules wide gives 21 + 2 * 4 = 29 pixels.
    const int size = code->width + 2 * quietZone;
    QImage image(size, size, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Index 0 is white, so the margin needs no drawing of its own.
    image.fill(0);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each byte is the module's colour.
            if (code->data[y * code->width + x] & 1)
                image.setPixel(x + quietZone, y + quietZone, 1);
        }
    }
    return image;
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_image = encode(text);
    Q_EMIT textChanged();
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    const int side = int(qMin(width(), height()));
    painter->fillRect(boundingRect(), Qt::white);
    if (m_image.isNull() || side <= 0)
        return;
    // Integer division keeps modules equally sized: in a 200 by 200 item, 29 modules give scale 6,
    // a 174-pixel code and a margin of 13.
    const int scale = qMax(1, side / m_image.width());
    const int drawn = scale * m_image.width();
    const int x = (int(width()) - drawn) / 2;
    const int y = (int(height()) - drawn) / 2;
    painter->drawImage(QRect(x, y, drawn, drawn), m_image);
}

} // namespace velstrom
