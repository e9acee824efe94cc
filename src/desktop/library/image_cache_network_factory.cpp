#include "desktop/library/image_cache_network_factory.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>

namespace velstrom {

namespace {

// Cover URLs are immutable in practice and rarely carry cache headers: a
// stored copy is used whenever there is one.
class PreferCacheNetworkAccessManager final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest request(original);
        if (op == GetOperation)
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// Most image hosts send no validators, which would leave nothing on disk.
class KeepEverythingDiskCache final : public QNetworkDiskCache {
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        QNetworkCacheMetaData kept(metaData);
        kept.setSaveToDisk(true);
        if (!kept.expirationDate().isValid())
            kept.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        return QNetworkDiskCache::prepare(kept);
    }
};

} // namespace

ImageCacheNetworkFactory::ImageCacheNetworkFactory(QString cacheDirectory, qint64 maxBytes)
    : m_directory(std::move(cacheDirectory))
    , m_maxBytes(maxBytes)
{
}

QNetworkAccessManager *ImageCacheNetworkFactory::create(QObject *parent)
{
    auto *manager = new PreferCacheNetworkAccessManager(parent);
    auto *cache = new KeepEverythingDiskCache(manager);
    cache->setCacheDirectory(m_directory);
    cache->setMaximumCacheSize(m_maxBytes);
    manager->setCache(cache);
    return manager;
}

} // namespace velstrom
