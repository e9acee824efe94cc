#pragma once

#include <QByteArray>
#include <QObject>

namespace velstrom {

// The picked photo's bytes while its upload runs, so avatars show it at once.
class ProfilePhotoService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QByteArray uploadingBytes READ uploadingBytes NOTIFY uploadingBytesChanged)
    Q_PROPERTY(QString uploadingDataUrl READ uploadingDataUrl NOTIFY uploadingBytesChanged)
public:
    using QObject::QObject;

    QByteArray uploadingBytes() const { return m_bytes; }
    // A data URL that an Image can show directly; empty when nothing uploads.
    QString uploadingDataUrl() const;

    void beginUpload(QByteArray bytes);
    void endUpload();

Q_SIGNALS:
    void uploadingBytesChanged();

private:
    QByteArray m_bytes;
};

} // namespace velstrom
