#include "core/cancellation.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "platform/qprocess_runner.h"
#include "updates/app_update_service.h"
#include "updates/installer_signature.h"
#include "updates/test_pki.h"
#include "updates/update_download.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;
using velstrom::testing::FakeHttpServer;
using velstrom::testing::runTask;
using velstrom::testing::TestPki;

namespace {

// Answers with headers that announce `announced` bytes, sends `sent` bytes
// of them and hangs up.
class HalfwayServer : public QObject {
public:
    HalfwayServer(qint64 announced, QByteArray sent)
        : m_announced(announced)
        , m_sent(std::move(sent))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                    + QByteArray::number(m_announced) + "\r\n\r\n" + m_sent);
                socket->flush();
                socket->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/velstrom.exe").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    qint64 m_announced;
    QByteArray m_sent;
};

} // namespace

class TestUpdateInstall : public QObject {
    Q_OBJECT

private:
    struct Rig {
        QTemporaryDir dir;
        QString downloads;
        QString marker;
        FakeHttpServer server;
        QNetworkAccessManager manager;
        HttpClient http {&manager};
        ManualClock clock;
        QProcessRunner processes;
        std::unique_ptr<InstallerSignatureVerifier> verifier;
        std::unique_ptr<Preferences> prefs;
        std::unique_ptr<AppUpdateService> service;

        explicit Rig(const TestPki &pki, std::chrono::milliseconds headerTimeout = std::chrono::minutes(10))
        {
            QVERIFY(server.listen());
            downloads = dir.filePath(QStringLiteral("downloads"));
            QVERIFY(QDir().mkpath(downloads));
            marker = dir.filePath(QStringLiteral("installer-ran.txt"));
            prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
            InstallerTrust trust;
            trust.publisher = velstrom::testing::testPublisher;
            trust.trustAnchorsFile = pki.path(QStringLiteral("root.pem"));
            verifier = createInstallerSignatureVerifier(&processes, trust);
            AppUpdateService::Deps deps;
            deps.http = &http;
            deps.prefs = prefs.get();
            deps.clock = &clock;
            deps.processes = &processes;
            deps.verifier = verifier.get();
            deps.appOrigin = QUrl(server.baseUrl());
            deps.installedVersion = QStringLiteral("1.3.9");
            deps.installedBuildNumber = QStringLiteral("1.3.9+57");
            deps.downloadFolder = downloads;
            deps.downloadHeaderTimeout = headerTimeout;
            service = std::make_unique<AppUpdateService>(deps);
        }

        AppUpdateOffer offerFor(const QByteArray &installer, bool announceSize = true, bool announceDigest = true)
        {
            server.on("GET", QStringLiteral("/files/velstrom.exe"),
                FakeHttpServer::Reply::text(200, installer, "application/octet-stream"));
            AppUpdateOffer offer;
            offer.currentBuild = 57;
            offer.manifest.build = 58;
            offer.downloadUrl = server.baseUrl() + QStringLiteral("/files/velstrom.exe");
            offer.manifest.windowsUrl = offer.downloadUrl;
            if (announceSize)
                offer.manifest.windowsSize = installer.size();
            if (announceDigest)
                offer.manifest.windowsSha256 = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
            return offer;
        }

        // The error text of a failed install; empty when it succeeded.
        QString install(
            const AppUpdateOffer &offer, QList<double> *progress = nullptr, const Cancellation *cancel = nullptr)
        {
            try {
                runTask(service->downloadAndInstall(
                            offer,
                            [progress](double value) {
                                if (progress)
                                    progress->append(value);
                            },
                            cancel),
                    60'000);
            } catch (const AppUpdateError &error) {
                return QString::fromUtf8(error.what());
            }
            return {};
        }

        QStringList leftovers() const { return QDir(downloads).entryList(QDir::Files | QDir::Hidden); }
    };

    TestPki *m_pki = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("osslsigncode")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("osslsigncode and openssl are part of the setup (scripts/packages.txt)");
        m_pki = new TestPki;
        QVERIFY(m_pki->ok);
    }
    void cleanupTestCase() { delete m_pki; }

    void correctlySignedInstallerIsStarted()
    {
        Rig rig(*m_pki);
        const QByteArray installer = m_pki->signedInstaller(QStringLiteral("publisher"), rig.marker);
        QVERIFY(!installer.isEmpty());
        QList<double> progress;
        QCOMPARE(rig.install(rig.offerFor(installer), &progress), QString());
        const auto written = [&rig] {
            QFile marker(rig.marker);
            return marker.open(QIODevice::ReadOnly) ? marker.readAll().trimmed() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!written().isEmpty(), 20'000);
        QCOMPARE(written(),
            QByteArray("/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /FORCECLOSEAPPLICATIONS"));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QCOMPARE(rig.service->acceptedBuild(), qint64(58));
        QVERIFY(rig.prefs->contains(AppUpdateService::snoozeUntilKey));
        const QStringList files = rig.leftovers();
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith(QStringLiteral("velstrom-update.%1").arg(rig.clock.nowMs())));
    }

    void untrustedInstallerIsDeletedAndNeverStarted_data()
    {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<QString>("problem");
        QTest::newRow("one byte changed") << QStringLiteral("publisher") << true << QStringLiteral("invalid");
        QTest::newRow("another publisher") << QStringLiteral("other") << false << QStringLiteral("Someone Else");
        QTest::newRow("same name, untrusted root") << QStringLiteral("impostor") << false << QStringLiteral("invalid");
        QTest::newRow("not signed at all") << QString() << false << QStringLiteral("invalid");
    }
    void untrustedInstallerIsDeletedAndNeverStarted()
    {
        QFETCH(QString, signer);
        QFETCH(bool, tamper);
        QFETCH(QString, problem);
        Rig rig(*m_pki);
        QByteArray installer = signer.isEmpty() ? QByteArray("#!/bin/sh\ntouch '" + rig.marker.toUtf8() + "'\n")
                                                : m_pki->signedInstaller(signer, rig.marker);
        QVERIFY(!installer.isEmpty());
        if (tamper) {
            const qsizetype at = installer.indexOf("printf");
            QVERIFY(at >= 0);
            installer[at] = 'P';
        }
        // The digest matches what is served: only the signature can refuse it.
        const QString error = rig.install(rig.offerFor(installer));
        QVERIFY2(error.contains(problem), qPrintable(error));
        QCOMPARE(rig.leftovers(), QStringList());
        QVERIFY(!QFile::exists(rig.marker));
        QCOMPARE(rig.service->acceptedBuild(), qint64(0));
    }

    void downloadThatDoesNotMatchTheManifestIsDeleted_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("problem");
        QTest::newRow("larger than announced") << 0 << QStringLiteral("larger than announced");
        QTest::newRow("digest differs") << 1 << QStringLiteral("SHA-256");
        QTest::newRow("shorter than announced") << 2 << QStringLiteral("announced");
        QTest::newRow("not found") << 3 << QStringLiteral("Download failed (404)");
    }
    void downloadThatDoesNotMatchTheManifestIsDeleted()
    {
        QFETCH(int, mode);
        QFETCH(QString, problem);
        Rig rig(*m_pki);
        const QByteArray installer = m_pki->signedInstaller(QStringLiteral("publisher"), rig.marker);
        AppUpdateOffer offer = rig.offerFor(installer);
        if (mode == 0)
            offer.manifest.windowsSize = installer.size() - 10;
        if (mode == 1)
            offer.manifest.windowsSha256 = QByteArray(64, 'a');
        if (mode == 2)
            offer.manifest.windowsSize = installer.size() + 10;
        if (mode == 3)
            offer.downloadUrl = rig.server.baseUrl() + QStringLiteral("/files/missing.exe");
        const QString error = rig.install(offer);
        QVERIFY2(error.contains(problem), qPrintable(error));
        QCOMPARE(rig.leftovers(), QStringList());
        QVERIFY(!QFile::exists(rig.marker));
    }

    void downloadThatStopsHalfwayIsDeleted()
    {
        Rig rig(*m_pki);
        const QByteArray installer = m_pki->signedInstaller(QStringLiteral("publisher"), rig.marker);
        HalfwayServer halfway(installer.size(), installer.left(installer.size() / 2));
        AppUpdateOffer offer = rig.offerFor(installer, false, false);
        offer.downloadUrl = halfway.url();
        const QString error = rig.install(offer);
        QVERIFY2(!error.isEmpty(), "a cut download must fail");
        QCOMPARE(rig.leftovers(), QStringList());
        QVERIFY(!QFile::exists(rig.marker));
    }

    void cancelledDownloadLeavesNothing()
    {
        Rig rig(*m_pki);
        const QByteArray installer = m_pki->signedInstaller(QStringLiteral("publisher"), rig.marker);
        AppUpdateOffer offer = rig.offerFor(installer);
        FakeHttpServer::Reply slow = FakeHttpServer::Reply::text(200, installer, "application/octet-stream");
        slow.delayMs = 60'000;
        rig.server.on("GET", QStringLiteral("/files/slow.exe"), slow);
        offer.downloadUrl = rig.server.baseUrl() + QStringLiteral("/files/slow.exe");
        Cancellation cancel;
        QTimer::singleShot(0, &cancel, &Cancellation::cancel);
        const QString error = rig.install(offer, nullptr, &cancel);
        QCOMPARE(error, QStringLiteral("Download cancelled"));
        QCOMPARE(rig.leftovers(), QStringList());
    }

    void silentServerOrPlainAddressIsRefused()
    {
        Rig rig(*m_pki, std::chrono::milliseconds(200));
        const QByteArray installer = m_pki->signedInstaller(QStringLiteral("publisher"), rig.marker);
        AppUpdateOffer offer = rig.offerFor(installer);
        FakeHttpServer::Reply silent = FakeHttpServer::Reply::text(200, installer, "application/octet-stream");
        silent.delayMs = 60'000;
        rig.server.on("GET", QStringLiteral("/files/silent.exe"), silent);
        offer.downloadUrl = rig.server.baseUrl() + QStringLiteral("/files/silent.exe");
        QCOMPARE(rig.install(offer), QStringLiteral("No answer from the update server in time"));
        QCOMPARE(rig.leftovers(), QStringList());

        offer.downloadUrl = QStringLiteral("http://updates.example.com/velstrom.exe");
        QVERIFY(rig.install(offer).contains(QStringLiteral("https")));
        QCOMPARE(rig.server.count(QStringLiteral("/files/velstrom.exe")), 0);
        QVERIFY(!QFile::exists(rig.marker));
    }

    void publisherIdentityMatching_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("matches");
        QTest::newRow("openssl form") << QStringLiteral("/CN=Velstrom/O=Velstrom Ltd") << QStringLiteral("CN=Velstrom")
                                      << true;
        QTest::newRow("windows form") << QStringLiteral("CN=Velstrom, O=Velstrom Ltd, C=GB")
                                      << QStringLiteral("CN=Velstrom, O=Velstrom Ltd") << true;
        QTest::newRow("other name") << QStringLiteral("/CN=Velstrom Tools") << QStringLiteral("CN=Velstrom") << false;
        QTest::newRow("missing part") << QStringLiteral("/CN=Velstrom") << QStringLiteral("CN=Velstrom, O=Velstrom Ltd")
                                      << false;
        QTest::newRow("nothing configured") << QStringLiteral("/CN=Velstrom") << QString() << false;
    }
    void publisherIdentityMatching()
    {
        QFETCH(QString, subject);
        QFETCH(QString, wanted);
        QFETCH(bool, matches);
        QCOMPARE(subjectMatchesPublisher(subject, wanted), matches);
    }
};

QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "test_update_install.moc"
