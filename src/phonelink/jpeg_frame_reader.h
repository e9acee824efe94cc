#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace velstrom {

// Reads a JPEG frame with libjpeg directly, reduced by 1/2, 1/4 or 1/8 in the
// decoder itself. The live views read 30 frames a second, and Qt's image
// reader spends about 40 % more on the same frame (its device layer and
// format probing). The pixels are Qt's wherever Qt too reduces in the decoder
// (even frame sides, as phones send); elsewhere Qt decodes whole and scales.
namespace JpegFrameReader {

enum class Outcome {
    Read,
    Refused, // damaged, or larger than allowed
    Unsupported, // a colour model left to Qt's reader (CMYK)
};

struct Frame {
    Outcome outcome = Outcome::Refused;
    QImage image; // RGB32
    QSize fullSize;
};

// `reduce` picks the size to read a frame of the given full size at; it must
// be the full size divided by 1, 2, 4 or 8, rounded up.
Frame read(const QByteArray &bytes, int maxSide, QSize (*reduce)(QSize full, QSize target), QSize target);

} // namespace JpegFrameReader

} // namespace velstrom
