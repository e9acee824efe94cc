#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/test_support.h"
#include "platform/qprocess_runner.h"
#include "updates/app_update_service.h"
#include "updates/installer_signature.h"
#include "updates/test_pki.h"
#include "updates/update_download.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTest>

using namespace velstrom;
using velstrom::testing::DevCloudProcess;
using velstrom::testing::runTask;
using velstrom::testing::TestPki;

// The development cloud publishes the manifest and the installer; the
// desktop's service finds the offer there and installs the verified file.
class TestUpdateOnDevcloud : public QObject {
    Q_OBJECT

private:
    DevCloudProcess m_cloud;
    TestPki *m_pki = nullptr;

    int put(HttpClient &http, const QString &path, const QByteArray &body)
    {
        HttpRequest request;
        request.method = "PUT";
        request.url = QUrl(m_cloud.origin() + path);
        request.body = body;
        request.timeout = std::chrono::seconds(20);
        return runTask(http.send(request)).status;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("osslsigncode")).isEmpty())
            QSKIP("osslsigncode is part of the setup (scripts/packages.txt)");
        m_pki = new TestPki;
        QVERIFY(m_pki->ok);
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
    }
    void cleanupTestCase() { delete m_pki; }

    void publishedUpdateIsOfferedAndInstalled()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("ran.txt"));
        QNetworkAccessManager manager;
        HttpClient http(&manager);
        const QByteArray installer = m_pki->signedInstaller(QStringLiteral("publisher"), marker);
        QCOMPARE(put(http, QStringLiteral("/_dev/appUpdate/files/velstrom-1.4.0.exe"), installer), 200);
        const QJsonObject windows {
            {QStringLiteral("url"), m_cloud.origin() + QStringLiteral("/updates/velstrom-1.4.0.exe")},
            {QStringLiteral("size"), installer.size()},
            {QStringLiteral("sha256"),
                QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())}};
        const QJsonObject manifest {{QStringLiteral("version"), QStringLiteral("1.4.0")}, {QStringLiteral("build"), 58},
            {QStringLiteral("windows"), windows}};
        QCOMPARE(put(http, QStringLiteral("/_dev/appUpdate/manifest"), QJsonDocument(manifest).toJson()), 200);

        ManualClock clock;
        Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
        QProcessRunner processes;
        InstallerTrust trust;
        trust.publisher = velstrom::testing::testPublisher;
        trust.trustAnchorsFile = m_pki->path(QStringLiteral("root.pem"));
        const auto verifier = createInstallerSignatureVerifier(&processes, trust);
        AppUpdateService::Deps deps;
        deps.http = &http;
        deps.prefs = &prefs;
        deps.clock = &clock;
        deps.processes = &processes;
        deps.verifier = verifier.get();
        deps.appOrigin = QUrl(m_cloud.origin());
        deps.installedVersion = QStringLiteral("1.3.9");
        deps.installedBuildNumber = QStringLiteral("1.3.9+57");
        deps.downloadFolder = dir.path();
        AppUpdateService service(deps);

        const auto offer = runTask(service.checkForUpdate());
        QVERIFY(offer.has_value());
        QCOMPARE(offer->manifest.windowsSize, std::optional<qint64>(installer.size()));
        runTask(service.downloadAndInstall(*offer, {}), 60'000);
        const auto written = [&marker] {
            QFile file(marker);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(written().contains("/VERYSILENT"), 20'000);

        // A republished manifest that is not JSON is no update.
        QCOMPARE(put(http, QStringLiteral("/_dev/appUpdate/manifest"), QByteArrayLiteral("<html>oops</html>")), 200);
        QVERIFY(!runTask(service.checkForUpdate(true)).has_value());
    }

    void unsafeNamesAreRefused()
    {
        QNetworkAccessManager manager;
        HttpClient http(&manager);
        QCOMPARE(put(http, QStringLiteral("/_dev/appUpdate/files/..hidden"), QByteArrayLiteral("x")), 400);
        HttpRequest request;
        request.url = QUrl(m_cloud.origin() + QStringLiteral("/updates/..%2Fdevcloud.sqlite"));
        QCOMPARE(runTask(http.send(request)).status, 404);
    }
};

QTEST_GUILESS_MAIN(TestUpdateOnDevcloud)
#include "test_update_on_devcloud.moc"
