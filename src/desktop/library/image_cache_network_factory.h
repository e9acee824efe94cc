#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

namespace velstrom {

// Network access for the QML engine with a disk cache, so covers and icons
// are read from disk on later visits instead of being fetched again; the
// engine's own pixmap cache keeps them in memory while they are shown.
class ImageCacheNetworkFactory final : public QQmlNetworkAccessManagerFactory {
public:
    static constexpr qint64 defaultMaxBytes = 200 * 1024 * 1024;

    explicit ImageCacheNetworkFactory(QString cacheDirectory, qint64 maxBytes = defaultMaxBytes);

    // Called by the engine, possibly on its loader thread.
    QNetworkAccessManager *create(QObject *parent) override;

private:
    QString m_directory;
    qint64 m_maxBytes;
};

} // namespace velstrom
