/*
 * Checks that pictures fetched through the factory's managers are kept on disk. Three fetches,
 * made by two managers over one temporary folder, must cost the local server a single request. The
 * server's counter, read last, tells a cached answer from a downloaded one, since the bytes are
 * equal either way.
 */
#include "desktop/library/image_cache_network_factory.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velstrom;
using velstrom::testing::FakeHttpServer;

namespace {

QByteArray fetch(QNetworkAccessManager *manager, const QUrl &url)
{
    QNetworkReply *reply = manager->get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that finished before the spy was attached would not signal again, so waiting is
    // skipped for it; otherwise the wait gives up after 5 seconds and whatever has arrived is
    // returned.
    if (!reply->isFinished())
        finished.wait(5000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace

class TestImageCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondVisitIsServedFromDisk()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        // The length counts the \x89 byte and leaves out the terminator: 1 + 20.
        const QByteArray png("\x89PNG fake cover bytes", 21);
        server.on("GET", u"/cover.png"_qs, FakeHttpServer::Reply::text(200, png, "image/png"));
        QTemporaryDir dir;
        ImageCacheNetworkFactory factory(dir.path());
        const QUrl url(server.baseUrl() + u"/cover.png"_qs);

        std::unique_ptr<QNetworkAccessManager> first(factory.create(nullptr));
        first->setProxy(QNetworkProxy::NoProxy);
        QCOMPARE(fetch(first.get(), url), png);
        QVERIFY2(first->cache()->metaData(url).isValid(), "nothing was stored");
        QCOMPARE(fetch(first.get(), url), png);
        // A new engine (next start of the application) reads the same disk cache.
        std::unique_ptr<QNetworkAccessManager> second(factory.create(nullptr));
        second->setProxy(QNetworkProxy::NoProxy);
        QCOMPARE(fetch(second.get(), url), png);
        QCOMPARE(server.count(u"/cover.png"_qs), 1);
    }
};

QTEST_GUILESS_MAIN(TestImageCache)
#include "test_image_cache.moc"
