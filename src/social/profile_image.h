#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velstrom {

// Pictures the profile uploads: read from a picked file, scaled down to a
// width, stored as JPEG.
struct ProfileImage {
    static constexpr int photoWidth = 1024;
    static constexpr int setupWidth = 1600;
    static constexpr int bannerWidth = 1920;
    static constexpr int quality = 85;

    // None when the file is not an image this program can read.
    static std::optional<QByteArray> jpegFromFile(const QString &path, int maxWidth);
    static std::optional<QByteArray> jpegFromBytes(const QByteArray &bytes, int maxWidth);
};

} // namespace velstrom
