/*
 * Keeps one picture's bytes from beginUpload to endUpload and offers them as a base64 data URL,
 * with one signal telling bound views to read both properties again.
 */
#include "social/profile_photo_service.h"

namespace velstrom {

QString ProfilePhotoService::uploadingDataUrl() const
{
    if (m_bytes.isEmpty())
        return {};
    return QStringLiteral("data:image/*;base64,") + QString::fromLatin1(m_bytes.toBase64());
}

void ProfilePhotoService::beginUpload(QByteArray bytes)
{
    m_bytes = std::move(bytes);
    Q_EMIT uploadingBytesChanged();
}

void ProfilePhotoService::endUpload()
{
    // Ending twice, or without a begin, emits nothing.
    if (m_bytes.isEmpty())
        return;
    m_bytes.clear();
    Q_EMIT uploadingBytesChanged();
}

} // namespace velstrom
