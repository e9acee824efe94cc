/*
 * Drives the update dialog model and the start-up gate from manifest to started installer, with
 * real HTTP on loopback, real hashing and real processes. Each test builds its own Rig, which
 * signs an installer, serves it next to a manifest describing it, and wires service, verifier and
 * dialog together. A test then changes what the server answers or what the preferences hold, acts
 * on the dialog or gate, and looks at dialog state, logged toasts, stored postponement and the
 * marker file that the installer writes when it runs. The certificates are made once and shared by
 * the tests.
 */
#include "core/clock.h"
#include "core/http_client.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "desktop/settings/settings_page_model.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "fixtures/toast_log.h"
#include "platform/qprocess_runner.h"
#include "ui/velstrom_toast.h"
#include "updates/app_update_service.h"
#include "updates/beta_update_dialog_model.h"
#include "updates/beta_update_gate.h"
#include "updates/installer_signature.h"
#include "updates/test_pki.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTest>

using namespace velstrom;
using velstrom::testing::FakeHttpServer;
using velstrom::testing::runTask;
using velstrom::testing::TestPki;
using velstrom::testing::ToastLog;

namespace {
// Used for the manifest's URL, the server's routing and request counting, so these agree. The
// bytes served are a signed shell script despite the .exe ending.
const QString installerPath = QStringLiteral("/files/velstrom-setup.exe");
} // namespace

// The dialog and the start-up gate over a real service, a fake update server
// on loopback and the real signature check.
class TestUpdateDialog : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the dialog goes before the service, and the
    // service before the verifier, preferences, clock and HTTP client that it was given as raw
    // pointers. Keep that order when adding members.
    struct Rig {
        QTemporaryDir dir;
        QString marker;
        FakeHttpServer server;
        QNetworkAccessManager manager;
        HttpClient http {&manager};
        ManualClock clock;
        QProcessRunner processes;
        std::unique_ptr<Preferences> prefs;
        std::unique_ptr<VelstromLocale> locale;
        // The usual toast time is long, so a toast that goes early went by its own duration.
        VelstromToast toasts {VelstromToast::Timings {std::chrono::minutes(10), std::chrono::minutes(10)}};
        ToastLog log {&toasts};
        std::unique_ptr<InstallerSignatureVerifier> verifier;
        std::unique_ptr<AppUpdateService> service;
        std::unique_ptr<BetaUpdateDialogModel> dialog;
        QByteArray manifest;
        int manifestStatus = 200;
        QByteArray installer;
        int installerDelayMs = 0;

        // An empty appOrigin means the fake server itself. Another origin changes where the
        // manifest is looked for, while the installer URL inside the manifest still points at the
        // fake server.
        Rig(const TestPki &pki, const QString &appOrigin = {})
        {
            QVERIFY(server.listen());
            marker = dir.filePath(QStringLiteral("ran.txt"));
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("downloads"))));
            prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
            locale = std::make_unique<VelstromLocale>(prefs.get(), [] { return QStringLiteral("en"); });
            locale->load();
            // Signed anew for each Rig, because the script contains the marker path, which lies in
            // this Rig's own folder.
            installer = pki.signedInstaller(QStringLiteral("publisher"), marker);
            // The handler reads the members when a request arrives, so a test can change the
            // manifest, status, installer bytes or delay after construction and the next request
            // sees it.
            server.setFallback([this](const FakeHttpServer::Request &request) {
                if (request.target.startsWith(QStringLiteral("/app_version.json?t=")))
                    return FakeHttpServer::Reply::text(manifestStatus, manifest, "application/json");
                if (request.target == installerPath) {
                    auto reply = FakeHttpServer::Reply::text(200, installer, "application/octet-stream");
                    reply.delayMs = installerDelayMs;
                    return reply;
                }
                return FakeHttpServer::Reply::json(404, {});
            });
            InstallerTrust trust;
            trust.publisher = velstrom::testing::testPublisher;
            // Trusts the test root alone, so a chain ending at "stranger" has no anchor here.
            trust.trustAnchorsFile = pki.path(QStringLiteral("root.pem"));
            verifier = createInstallerSignatureVerifier(&processes, trust);
            AppUpdateService::Deps deps;
            deps.http = &http;
            deps.prefs = prefs.get();
            deps.clock = &clock;
            deps.processes = &processes;
            deps.verifier = verifier.get();
            deps.appOrigin = QUrl(appOrigin.isEmpty() ? server.baseUrl() : appOrigin);
            deps.installedVersion = QStringLiteral("1.3.9");
            // The number after the plus sign is the installed build, 57, which the dialog reports
            // as currentBuild. The default manifest offers 58, one higher.
            deps.installedBuildNumber = QStringLiteral("1.3.9+57");
            deps.downloadFolder = dir.filePath(QStringLiteral("downloads"));
            service = std::make_unique<AppUpdateService>(deps);
            BetaUpdateDialogModel::Deps dialogDeps;
            dialogDeps.service = service.get();
            dialogDeps.toasts = &toasts;
            dialogDeps.locale = locale.get();
            // Short times let the tests see a notice disappear within QTRY_VERIFY's default five
            // seconds, while the toast defaults above stay at ten minutes.
            dialogDeps.closeDelay = std::chrono::milliseconds(0);
            dialogDeps.applyingNotice = std::chrono::milliseconds(300);
            dialogDeps.failedCheckNotice = std::chrono::milliseconds(200);
            dialog = std::make_unique<BetaUpdateDialogModel>(dialogDeps);
            // Has to come after the server listens and the installer is signed, since the manifest
            // carries the server's URL and the installer's size and digest.
            setManifest(58, false, QStringLiteral("Faster transfers"));
        }

        // Size and SHA-256 are taken from the installer bytes at the moment of the call. Changing
        // the bytes later without calling this again leaves a manifest that no longer matches
        // them. The version stays 1.4.0 whatever build is passed.
        void setManifest(qint64 build, bool force, const QString &notes)
        {
            const QJsonObject windows {{QStringLiteral("url"), server.baseUrl() + installerPath},
                {QStringLiteral("size"), installer.size()},
                {QStringLiteral("sha256"),
                    QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())}};
            manifest = QJsonDocument(QJsonObject {{QStringLiteral("version"), QStringLiteral("1.4.0")},
                                         {QStringLiteral("build"), build}, {QStringLiteral("notes"), notes},
                                         {QStringLiteral("force"), force}, {QStringLiteral("windows"), windows}})
                           .toJson();
        }

        AppUpdateOffer offer()
        {
            const auto found = runTask(service->checkForUpdate(true));
            // No update found turns into a default offer instead of stopping the test here, so a
            // test should check the dialog's content after showing it.
            return found.value_or(AppUpdateOffer {});
        }

        // Gives empty text when the file is missing, and also when the script ran without
        // arguments, since it then writes just a newline that trimmed() removes. Non-empty text
        // therefore shows that the installer ran and received arguments.
        QByteArray markerText() const
        {
            QFile file(marker);
            return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
        }

        // Matches by prefix because the value after "t=" is not fixed here. Requests are counted
        // whatever status they were answered with, so a 503 counts too.
        int manifestFetches() const
        {
            int n = 0;
            for (const auto &request : server.requests())
                n += request.target.startsWith(QStringLiteral("/app_version.json?t=")) ? 1 : 0;
            return n;
        }
    };

    // Made once in initTestCase, since generating RSA keys for each test would be slow.
    TestPki *m_pki = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // QSKIP inside initTestCase skips the whole class, not just this function.
        if (QStandardPaths::findExecutable(QStringLiteral("osslsigncode")).isEmpty())
            QSKIP("osslsigncode is part of the setup (scripts/packages.txt)");
        m_pki = new TestPki;
        QVERIFY(m_pki->ok);
    }
    // The pointer is still null if initTestCase skipped, and deleting null does nothing.
    void cleanupTestCase() { delete m_pki; }

    void laterPostponesANormalUpdate()
    {
        Rig rig(*m_pki);
        rig.dialog->show(rig.offer());
        QVERIFY(rig.dialog->isOpen());
        QVERIFY(rig.dialog->closable());
        QCOMPARE(rig.dialog->version(), QStringLiteral("1.4.0"));
        QCOMPARE(rig.dialog->build(), QStringLiteral("58"));
        QCOMPARE(rig.dialog->currentBuild(), QStringLiteral("57"));
        QCOMPARE(rig.dialog->notes(), QStringLiteral("Faster transfers"));
        rig.dialog->later();
        QVERIFY(!rig.dialog->isOpen());
        // The postponement is tied to build 58 and ends 24 hours later, 86,400,000 ms on the
        // manual clock. The test does not move that clock, so the end time can be compared
        // exactly.
        QCOMPARE(rig.prefs->integer(AppUpdateService::snoozeBuildKey), std::optional<qint64>(58));
        QCOMPARE(rig.prefs->integer(AppUpdateService::snoozeUntilKey),
            std::optional<qint64>(rig.clock.nowMs() + 24LL * 60 * 60 * 1000));
    }

    void backdropClosesWithoutPostponing()
    {
        Rig rig(*m_pki);
        rig.dialog->show(rig.offer());
        rig.dialog->backdropClicked();
        QVERIFY(!rig.dialog->isOpen());
        // Closing by the backdrop leaves no postponement behind, unlike later(), so it does not
        // hold back the next offer.
        QVERIFY(!rig.prefs->contains(AppUpdateService::snoozeUntilKey));
    }

    void forcedUpdateCannotBeDismissed()
    {
        Rig rig(*m_pki);
        // Notes made of blanks alone must come out as empty, which the comparison below checks.
        rig.setManifest(58, true, QStringLiteral("  "));
        rig.dialog->show(rig.offer());
        QVERIFY(rig.dialog->forced());
        QVERIFY(!rig.dialog->closable());
        QCOMPARE(rig.dialog->notes(), QString()); // the view shows the standard sentence
        // Both ways out are tried on a forced update: neither may close the dialog, and later()
        // may not store a postponement either.
        rig.dialog->backdropClicked();
        rig.dialog->later();
        QVERIFY(rig.dialog->isOpen());
        QVERIFY(!rig.prefs->contains(AppUpdateService::snoozeUntilKey));
    }

    void installRunsTheVerifiedInstallerAndClosesWithANotice()
    {
        Rig rig(*m_pki);
        rig.dialog->show(rig.offer());
        QList<double> seen;
        // Connected before the install starts so that no progress step is missed. 1.0 is exact as
        // a double, which makes the contains() check below reliable.
        connect(rig.dialog.get(), &BetaUpdateDialogModel::stateChanged, rig.dialog.get(),
            [&] { seen.append(rig.dialog->progress()); });
        runTask(rig.dialog->installNow(), 60'000);
        QVERIFY(!rig.dialog->isOpen());
        QVERIFY(!rig.dialog->hasError());
        QVERIFY(seen.contains(1.0));
        // The installer is a process of its own and may write its marker after the install task
        // has finished, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.markerText().isEmpty(), 20'000);
        QTRY_COMPARE(rig.log.entries,
            QStringList {QStringLiteral("info: Update is applying quietly — Velstrom may restart in a moment.")});
        QTRY_VERIFY(!rig.toasts.shown()); // after its own 8 s (here 300 ms)
        // The service remembers the build whose installation was accepted, here the offered 58.
        QCOMPARE(rig.service->acceptedBuild(), qint64(58));
    }

    void backdropDuringDownloadKeepsItGoingQuietly()
    {
        Rig rig(*m_pki);
        // Holds the reply back for 300 ms, so the download is surely still running when the
        // backdrop is clicked.
        rig.installerDelayMs = 300;
        rig.dialog->show(rig.offer());
        rig.dialog->install();
        QVERIFY(rig.dialog->updating());
        // During a download closable() is false, yet the backdrop still hides the dialog. This
        // differs from a forced update, where the click changes nothing.
        QVERIFY(!rig.dialog->closable());
        rig.dialog->backdropClicked();
        QVERIFY(!rig.dialog->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.markerText().isEmpty(), 30'000);
        // The marker can appear before the install task has ended, so the end is awaited
        // separately before checking that the dialog stayed closed.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog->busy(), 10'000);
        QVERIFY(!rig.dialog->isOpen());
        // With the dialog hidden, the finished update shows no notice, unlike the install that is
        // watched to its end.
        QCOMPARE(rig.log.entries, QStringList());
    }

    void failedDownloadShowsTheErrorAndAllowsAnotherTry()
    {
        Rig rig(*m_pki);
        rig.dialog->show(rig.offer());
        // Swapping one letter keeps the length equal to the manifest's size, so just the digest
        // can reveal the change. The manifest is deliberately not rebuilt.
        rig.installer[rig.installer.indexOf("printf")] = 'P'; // served bytes differ from the digest
        runTask(rig.dialog->installNow(), 60'000);
        QVERIFY(rig.dialog->isOpen());
        QVERIFY(!rig.dialog->busy());
        QVERIFY(rig.dialog->hasError());
        QCOMPARE(rig.dialog->error().value(QStringLiteral("code")).toString(), QStringLiteral("VL-GEN-001"));
        QVERIFY(rig.dialog->error().value(QStringLiteral("technical")).toString().contains(QStringLiteral("SHA-256")));
        QCOMPARE(rig.dialog->error().value(QStringLiteral("title")).toString(),
            QStringLiteral("The update failed its safety check"));
        QVERIFY(rig.dialog->closable());
        // An empty marker shows that the altered installer was never started.
        QVERIFY(rig.markerText().isEmpty());
    }

    void cancelStopsTheDownloadWithoutAnError()
    {
        Rig rig(*m_pki);
        // The reply is held for a minute, far longer than the waits below, so the download cannot
        // finish before it is cancelled.
        rig.installerDelayMs = 60'000;
        rig.dialog->show(rig.offer());
        rig.dialog->install();
        // Waits until the server has the request; cancelling earlier could stop the update before
        // any transfer had begun.
        QTRY_VERIFY(rig.server.count(installerPath) == 1);
        rig.dialog->cancelDownload();
        QTRY_VERIFY(!rig.dialog->busy());
        QVERIFY(!rig.dialog->hasError());
        QVERIFY(rig.dialog->isOpen());
        // No partial file may remain in the download folder after a cancel.
        QCOMPARE(QDir(rig.dir.filePath(QStringLiteral("downloads"))).entryList(QDir::Files), QStringList());
    }

    void manualCheckFetchesAgainAndReports_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("toast");
        QTest::newRow("newer build") << 200 << qint64(58) << true << QString();
        // Build 57 equals the installed one. The manifest still says version 1.4.0 against the
        // installed 1.3.9, so this row also shows that the build number decides, not the version
        // text.
        QTest::newRow("latest") << 200 << qint64(57) << false
                                << QStringLiteral("info: You're on the latest version — v1.3.9 (build 57)");
        // Build 58 would be an update, but the 503 status keeps it from being used, and the user
        // gets a warning instead of an offer.
        QTest::newRow("server down") << 503 << qint64(58) << false
                                     << QStringLiteral("warning: Could not check for updates. Try again.");
    }
    void manualCheckFetchesAgainAndReports()
    {
        QFETCH(int, status);
        QFETCH(qint64, build);
        QFETCH(bool, opens);
        QFETCH(QString, toast);
        Rig rig(*m_pki);
        rig.setManifest(build, false, {});
        rig.manifestStatus = status;
        // A remembered manifest and a postponement from earlier.
        runTask(rig.service->fetchManifest(true));
        rig.prefs->setInteger(AppUpdateService::snoozeBuildKey, 58);
        // Still in force during the check, as it ends 1000 ms ahead on a clock that the test does
        // not move.
        rig.prefs->setInteger(AppUpdateService::snoozeUntilKey, rig.clock.nowMs() + 1000);
        // Counted after the first fetch, so a higher number later proves that the manual check
        // asked the server again instead of using the remembered manifest.
        const int before = rig.manifestFetches();
        runTask(rig.dialog->checkForBetaUpdate());
        QVERIFY(rig.manifestFetches() > before);
        QCOMPARE(rig.dialog->isOpen(), opens);
        // The postponement is dropped when the manual check opens the dialog, and kept when there
        // is nothing to show or the check fails.
        QCOMPARE(rig.prefs->contains(AppUpdateService::snoozeUntilKey), !opens);
        if (toast.isEmpty())
            QCOMPARE(rig.log.entries, QStringList());
        else
            QTRY_COMPARE(rig.log.entries, QStringList {toast});
        if (status != 200)
            QTRY_VERIFY(!rig.toasts.shown()); // after its own 4 s (here 200 ms)
    }

    void settingsRowRunsTheManualCheck()
    {
        Rig rig(*m_pki);
        rig.prefs->setInteger(AppUpdateService::snoozeBuildKey, 58);
        rig.prefs->setInteger(AppUpdateService::snoozeUntilKey, rig.clock.nowMs() + 1000);
        SettingsPageModel::Deps deps;
        deps.updateHost = QStringLiteral("127.0.0.1");
        BetaUpdateDialogModel *dialog = rig.dialog.get();
        // The page calls the dialog through this raw pointer. The page is declared after the rig
        // and so is destroyed first.
        deps.checkForUpdates = [dialog] { return dialog->checkForBetaUpdate(); };
        SettingsPageModel page(deps);
        page.checkForUpdates();
        // The check runs through the event loop; QTRY_VERIFY keeps that loop turning until the
        // page reports the end.
        QTRY_VERIFY(!page.checkingUpdates());
        QVERIFY(rig.dialog->isOpen());
        QCOMPARE(rig.manifestFetches(), 1);
        // The postponement of build 58 set above does not block a check the user asked for, and it
        // is cleared.
        QVERIFY(!rig.prefs->contains(AppUpdateService::snoozeUntilKey));
    }

    void gateReleasesAfterTheCheckAndShowsThePrompt_data()
    {
        QTest::addColumn<bool>("snoozed");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("prompted");
        QTest::newRow("offer") << false << true << true;
        QTest::newRow("postponed") << true << true << false;
        // Start-up must go on without a server: the gate releases in this row as well, just
        // without a prompt.
        QTest::newRow("server unreachable") << false << false << false;
    }
    void gateReleasesAfterTheCheckAndShowsThePrompt()
    {
        QFETCH(bool, snoozed);
        QFETCH(bool, reachable);
        QFETCH(bool, prompted);
        // The refusing address makes the manifest request fail at connection, while the rest of
        // the rig is built as usual.
        Rig rig(*m_pki, reachable ? QString() : FakeHttpServer::refusingUrl());
        if (snoozed) {
            rig.prefs->setInteger(AppUpdateService::snoozeBuildKey, 58);
            rig.prefs->setInteger(AppUpdateService::snoozeUntilKey, rig.clock.nowMs() + 1000);
        }
        BetaUpdateGate gate(BetaUpdateGate::Deps {rig.service.get(), rig.dialog.get(), std::chrono::milliseconds(0)});
        gate.start();
        // start() returns before the outcome is known, so the gate is still closed here even with
        // a minimum time of zero.
        QVERIFY(!gate.released());
        QTRY_VERIFY(gate.released());
        QCOMPARE(rig.dialog->isOpen(), prompted);
    }

    void gateWaitsForTheMinimumTime()
    {
        Rig rig(*m_pki);
        bool runEnded = false;
        BetaUpdateGate gate(
            BetaUpdateGate::Deps {rig.service.get(), rig.dialog.get(), std::chrono::milliseconds(600'000)});
        // Runs the returned task and records its end apart from released(), because the two differ
        // when the gate is stopped.
        QCoro::connect(gate.run(), &gate, [&runEnded] { runEnded = true; });
        QTRY_COMPARE(rig.manifestFetches(), 1);
        // The check is answered; the boot screen still holds.
        QTest::qWait(200);
        QVERIFY(!gate.released());
        QVERIFY(!runEnded);
        QVERIFY(!rig.dialog->isOpen());
        // No longer shown: the run stops holding at once, without letting the content in.
        gate.stop();
        QTRY_VERIFY(runEnded);
        // Stopping ends the run but does not count as a release, so neither the content nor the
        // prompt may appear.
        QVERIFY(!gate.released());
        QVERIFY(!rig.dialog->isOpen());
        // Shown again (a later sign-in): a fresh run with a short wait.
        BetaUpdateGate quick(BetaUpdateGate::Deps {rig.service.get(), rig.dialog.get(), std::chrono::milliseconds(1)});
        quick.start();
        QTRY_VERIFY(quick.released());
        QVERIFY(rig.dialog->isOpen());
        // The gates keep their own state: releasing the second does not open the stopped one.
        QVERIFY(!gate.released());
        QCOMPARE(rig.manifestFetches(), 1); // the second start reuses the remembered manifest
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display. Since the Q_OBJECT
// class is defined in this .cpp, its generated moc code has to be included below.
QTEST_GUILESS_MAIN(TestUpdateDialog)
#include "test_update_dialog.moc"
