#pragma once

#include <QByteArray>

class QIODevice;

namespace velstrom::devcloud {

// A multipart/related upload: a JSON metadata part, then the object bytes.
// Only offsets of the data part are found, so the bytes never have to be
// held in memory.
struct MultipartBody {
    QByteArray metadata;
    QByteArray dataContentType;
    qint64 dataOffset = 0;
    qint64 dataLength = 0;
};

bool parseMultipartRelated(const QByteArray &contentTypeHeader, QIODevice *body, MultipartBody *out);

} // namespace velstrom::devcloud
