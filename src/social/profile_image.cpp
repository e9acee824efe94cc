/*
 * Turns picture bytes into a JPEG no wider than a given width. Reading a file only adds a size
 * check before the shared path of decode, shrink, drop alpha and encode, where a failed decode or
 * encode ends in nullopt.
 */
#include "social/profile_image.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

namespace velstrom {

namespace {
// Larger files are not pictures anyone picks for a profile.
constexpr qint64 kMaxSourceBytes = 40LL * 1024 * 1024;
} // namespace

std::optional<QByteArray> ProfileImage::jpegFromFile(const QString &path, int maxWidth)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSourceBytes)
        return std::nullopt;
    return jpegFromBytes(file.readAll(), maxWidth);
}

std::optional<QByteArray> ProfileImage::jpegFromBytes(const QByteArray &bytes, int maxWidth)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Applies the orientation stored in the picture while decoding, so the width tested below is
    // the upright one.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Height follows in proportion: 4000x3000 with maxWidth 1024 becomes 1024x768. Narrower
    // pictures are not enlarged.
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray jpeg;
    QBuffer sink(&jpeg);
    sink.open(QIODevice::WriteOnly);
    if (!image.save(&sink, "JPEG", quality))
        return std::nullopt;
    return jpeg;
}

} // namespace velstrom
