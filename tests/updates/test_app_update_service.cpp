/*
 * Checks when a newer build is offered, and for how long an offer can be put off. A Rig joins
 * AppUpdateService to a local HTTP server, a preferences file in a temporary folder and a clock
 * that is moved by hand. A test sets the server's answer, runs checkForUpdate(), and passes the
 * offer on to shouldShowPrompt(), snooze() or markInstallStarted(), which share their state
 * through the preferences. Reading build numbers, manifests and download addresses is tested
 * directly with tables of values.
 */
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "updates/app_update_service.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;
using velstrom::testing::FakeHttpServer;
using velstrom::testing::runTask;

namespace {

// The LL makes the whole product 64 bits wide. One hour is 3,600,000 ms, so the 24 hours used
// below are 86,400,000.
constexpr qint64 hourMs = 60LL * 60 * 1000;

// The version text stays the same whatever the build, because the build number alone decides: with
// build 57 the manifest still says 1.4.0 against an installed 1.3.9, and nothing is offered.
QByteArray manifestJson(qint64 build, bool withWindows = true, bool force = false)
{
    QJsonObject object {{QStringLiteral("version"), QStringLiteral("1.4.0")}, {QStringLiteral("build"), build},
        {QStringLiteral("notes"), QStringLiteral("Faster transfers")}, {QStringLiteral("force"), force}};
    if (withWindows)
        object.insert(QStringLiteral("windows"),
            QJsonObject {{QStringLiteral("url"), QStringLiteral("https://updates.example.com/velstrom.exe")}});
    return QJsonDocument(object).toJson();
}

} // namespace

class TestAppUpdateService : public QObject {
    Q_OBJECT

private:
    // Everything the service needs, with the service declared after the objects it points to, so
    // that it is destroyed before them.
    struct Rig {
        QTemporaryDir dir;
        FakeHttpServer server;
        QNetworkAccessManager manager;
        // Takes the address of the manager, which therefore has to be declared above it.
        HttpClient http {&manager};
        ManualClock clock;
        std::unique_ptr<Preferences> prefs;
        std::unique_ptr<AppUpdateService> service;
        // Read by the server at each request, not when the Rig is built, so a test can change the
        // answer between two checks.
        QByteArray body;
        int status = 200;

        // The default text gives the installed build 57, the number after the plus; the tables
        // below are written against it.
        explicit Rig(const QString &installedBuild = QStringLiteral("1.3.9+57"))
        {
            // The server has to be running before its address is given to the service further
            // down.
            QVERIFY(server.listen());
            prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
            // Answers only the manifest address with its time parameter. Any other request gets a
            // 404, so a wrongly built address shows up as a missing offer.
            server.setFallback([this](const FakeHttpServer::Request &request) {
                if (!request.target.startsWith(QStringLiteral("/app_version.json?t=")))
                    return FakeHttpServer::Reply::json(404, {});
                return FakeHttpServer::Reply::text(status, body, "application/json");
            });
            AppUpdateService::Deps deps;
            deps.http = &http;
            deps.prefs = prefs.get();
            deps.clock = &clock;
            // The fake server becomes the origin, and the service adds the manifest path to it.
            deps.appOrigin = QUrl(server.baseUrl());
            deps.installedVersion = QStringLiteral("1.3.9");
            deps.installedBuildNumber = installedBuild;
            service = std::make_unique<AppUpdateService>(deps);
        }
        // Counts the manifest requests that really reached the server, which tells a remembered
        // answer from a new one.
        int fetches() const
        {
            int n = 0;
            for (const auto &request : server.requests())
                n += request.target.startsWith(QStringLiteral("/app_version.json?t=")) ? 1 : 0;
            return n;
        }
    };

private Q_SLOTS:
    // The part after the last plus counts: "1+2+3" gives 3. Without a plus the whole text is read,
    // with spaces around it ignored. Nothing after the plus, words and negative numbers all give
    // 0, which stands for no usable build.
    void installedBuildIsParsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("build");
        QTest::newRow("version plus build") << QStringLiteral("1.3.9+57") << qint64(57);
        QTest::newRow("plain number") << QStringLiteral(" 58 ") << qint64(58);
        QTest::newRow("last plus wins") << QStringLiteral("1+2+3") << qint64(3);
        QTest::newRow("plus at the end") << QStringLiteral("57+") << qint64(0);
        QTest::newRow("empty") << QString() << qint64(0);
        QTest::newRow("words") << QStringLiteral("beta") << qint64(0);
        QTest::newRow("negative") << QStringLiteral("1.0+-4") << qint64(0);
    }
    void installedBuildIsParsed()
    {
        QFETCH(QString, text);
        QFETCH(qint64, build);
        QCOMPARE(AppUpdateManifest::parseBuild(text), build);
    }

    // Numbers and numeric texts are both accepted, and a fraction is cut, so 58.9 becomes 58. A
    // boolean is not turned into 1; like a missing or negative value, it gives 0.
    void manifestBuildIsRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("build");
        QTest::newRow("integer") << QByteArray("{\"build\":58}") << qint64(58);
        QTest::newRow("fraction toward zero") << QByteArray("{\"build\":58.9}") << qint64(58);
        QTest::newRow("text") << QByteArray("{\"build\":\"58\"}") << qint64(58);
        QTest::newRow("words") << QByteArray("{\"build\":\"fifty\"}") << qint64(0);
        QTest::newRow("negative") << QByteArray("{\"build\":-58}") << qint64(0);
        QTest::newRow("boolean") << QByteArray("{\"build\":true}") << qint64(0);
        QTest::newRow("absent") << QByteArray("{}") << qint64(0);
    }
    void manifestBuildIsRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, build);
        QCOMPARE(AppUpdateManifest::fromJson(QJsonDocument::fromJson(json).object()).build, build);
    }

    void manifestFieldsAreRead()
    {
        // Mixes values to be accepted with one to be refused: the digest has capitals, which must
        // come out in lower case, and force is the text "true", not the boolean.
        const QByteArray json
            = "{\"version\":\"2.0\",\"notes\":\"n\",\"force\":\"true\",\"android\":{\"url\":\"https://a\"},"
              "\"windows\":{\"url\":\"https://w\",\"size\":42,\"sha256\":"
              "\"ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789\"}}";
        const auto manifest = AppUpdateManifest::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(manifest.version, QStringLiteral("2.0"));
        QVERIFY(!manifest.force); // only the value true forces
        QCOMPARE(manifest.androidUrl, std::optional<QString>(QStringLiteral("https://a")));
        QCOMPARE(manifest.windowsUrl, std::optional<QString>(QStringLiteral("https://w")));
        QCOMPARE(manifest.windowsSize, std::optional<qint64>(42));
        QCOMPARE(
            manifest.windowsSha256, QByteArray("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"));
        QVERIFY(manifest.windowsEntryValid);
        // A windows entry that is a plain text instead of an object gives no address, even though
        // the text itself looks like one.
        const QByteArray flat = "{\"windows\":\"https://w\"}";
        const auto notAnObject = AppUpdateManifest::fromJson(QJsonDocument::fromJson(flat).object());
        QVERIFY(!notAnObject.windowsUrl.has_value());
    }

    // The installed build is 57. Rows that test a faulty windows entry use build 90, so that the
    // build cannot be the reason for the refusal.
    void offerFollowsTheManifest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("offered");
        QTest::newRow("build 58 against 57") << 200 << manifestJson(58) << true;
        QTest::newRow("build as text") << 200
                                       << QByteArray("{\"build\":\"58\",\"windows\":{\"url\":\"https://u/x.exe\"}}")
                                       << true;
        // Equal is not newer: the build has to be higher than the installed one.
        QTest::newRow("same build") << 200 << manifestJson(57) << false;
        QTest::newRow("no windows entry") << 200 << manifestJson(90, false) << false;
        QTest::newRow("empty windows url") << 200 << QByteArray("{\"build\":90,\"windows\":{\"url\":\"\"}}") << false;
        QTest::newRow("plain http") << 200
                                    << QByteArray("{\"build\":90,\"windows\":{\"url\":\"http://evil.example/x\"}}")
                                    << false;
        // An optional field may be left out, but one that is present and wrong spoils the whole
        // entry, though the address is good.
        QTest::newRow("negative size") << 200
                                       << QByteArray("{\"build\":90,\"windows\":{\"url\":\"https://u/x\",\"size\":-1}}")
                                       << false;
        QTest::newRow("size as text") << 200
                                      << QByteArray(
                                             "{\"build\":90,\"windows\":{\"url\":\"https://u/x\",\"size\":\"12\"}}")
                                      << false;
        QTest::newRow("bad digest") << 200
                                    << QByteArray(
                                           "{\"build\":90,\"windows\":{\"url\":\"https://u/x\",\"sha256\":\"xyz\"}}")
                                    << false;
        QTest::newRow("negative build") << 200 << QByteArray("{\"build\":-90,\"windows\":{\"url\":\"https://u/x\"}}")
                                        << false;
        QTest::newRow("html page") << 200 << QByteArray("<!DOCTYPE html><html><body>Hi</body></html>") << false;
        // The first 20 bytes of a good manifest, which end in the middle of the object.
        QTest::newRow("truncated") << 200 << manifestJson(58).left(20) << false;
        QTest::newRow("json array") << 200 << QByteArray("[1,2]") << false;
        // The body is a good manifest, so only the status can cause the refusal.
        QTest::newRow("server error") << 500 << manifestJson(58) << false;
    }
    void offerFollowsTheManifest()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, offered);
        Rig rig;
        rig.status = status;
        rig.body = body;
        const auto offer = runTask(rig.service->checkForUpdate());
        // Unreadable answers and failed requests end like "no update": an empty result, not an
        // error.
        QCOMPARE(offer.has_value(), offered);
        // The offer may be read only when there is one. Both rows that expect an offer carry build
        // 58, so the number can be fixed here.
        if (offered) {
            QCOMPARE(offer->currentBuild, qint64(57));
            QCOMPARE(offer->currentVersion, QStringLiteral("1.3.9"));
            QCOMPARE(offer->manifest.build, qint64(58));
            QCOMPARE(offer->downloadUrl, offer->manifest.windowsUrl.value());
        }
    }

    void sameBuildRaisesTheAcceptedBuild()
    {
        Rig rig;
        rig.body = manifestJson(57);
        QVERIFY(!runTask(rig.service->checkForUpdate()).has_value());
        // Even without an offer the check leaves a mark: the build that is already installed is
        // stored as accepted.
        QCOMPARE(rig.prefs->integer(AppUpdateService::acceptedBuildKey), std::optional<qint64>(57));
        // A build already accepted is not offered again.
        rig.prefs->setInteger(AppUpdateService::acceptedBuildKey, 58);
        rig.body = manifestJson(58);
        // 58 is higher than the installed 57 but not higher than the accepted 58, so there is no
        // offer. The argument true forces a new request; otherwise the remembered manifest with
        // build 57 would answer.
        QVERIFY(!runTask(rig.service->checkForUpdate(true)).has_value());
        QCOMPARE(rig.prefs->integer(AppUpdateService::acceptedBuildKey), std::optional<qint64>(58));
    }

    void manifestIsRememberedForTenMinutes()
    {
        Rig rig;
        rig.body = manifestJson(58);
        QVERIFY(runTask(rig.service->checkForUpdate()).has_value());
        // 599 seconds, one short of the ten minutes, so the next check must be answered from
        // memory.
        rig.clock.advance(599'000);
        QVERIFY(runTask(rig.service->checkForUpdate()).has_value());
        QCOMPARE(rig.fetches(), 1);
        // The manual check always asks again.
        rig.body = manifestJson(59);
        const auto manual = runTask(rig.service->checkForUpdate(true));
        QCOMPARE(rig.fetches(), 2);
        QCOMPARE(manual->manifest.build, qint64(59));
        // Exactly 600,000 ms after the last request the remembered manifest is already too old, so
        // the limit itself belongs to the expired side.
        rig.clock.advance(600'000);
        QVERIFY(runTask(rig.service->checkForUpdate()).has_value());
        QCOMPARE(rig.fetches(), 3);
        // The time parameter is the service's clock in milliseconds, so the address changes as
        // time moves on and an old cached copy does not match it.
        const QString target = rig.server.requests().last().target;
        QCOMPARE(target, QStringLiteral("/app_version.json?t=%1").arg(rig.clock.nowMs()));
    }

    // An ordinary update can be put off for 24 hours, a forced one for only 4.
    void laterHoldsThePromptUntilAHigherBuild_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<qint64>("hours");
        QTest::newRow("normal") << false << qint64(24);
        QTest::newRow("forced") << true << qint64(4);
    }
    void laterHoldsThePromptUntilAHigherBuild()
    {
        QFETCH(bool, force);
        QFETCH(qint64, hours);
        Rig rig;
        rig.body = manifestJson(58, true, force);
        const auto offer = runTask(rig.service->checkForUpdate());
        QVERIFY(offer.has_value());
        QVERIFY(rig.service->shouldShowPrompt(*offer));
        // Stores the build and the end of the pause in the preferences. The end is an absolute
        // time, counted from the service's clock.
        rig.service->snooze(*offer);
        QCOMPARE(rig.prefs->integer(AppUpdateService::snoozeUntilKey),
            std::optional<qint64>(rig.clock.nowMs() + hours * hourMs));
        // One millisecond before the pause ends, the prompt must still be held back.
        rig.clock.advance(hours * hourMs - 1);
        QVERIFY(!rig.service->shouldShowPrompt(*offer));

        // The pause belongs to build 58. A higher build is shown at once, although the time is not
        // up.
        rig.body = manifestJson(59, true, force);
        const auto higher = runTask(rig.service->checkForUpdate(true));
        QVERIFY(rig.service->shouldShowPrompt(*higher));

        // Now the clock stands exactly at the stored end, and the prompt is due again.
        rig.clock.advance(1);
        QVERIFY(rig.service->shouldShowPrompt(*offer));
        rig.service->snooze(*offer);
        // Removes both stored values, so the prompt returns at once without the clock moving.
        rig.service->clearSnooze();
        QVERIFY(!rig.prefs->contains(AppUpdateService::snoozeBuildKey));
        QVERIFY(!rig.prefs->contains(AppUpdateService::snoozeUntilKey));
        QVERIFY(rig.service->shouldShowPrompt(*offer));
    }

    void startedInstallIsNotOfferedAgain()
    {
        Rig rig;
        rig.body = manifestJson(58);
        const auto offer = runTask(rig.service->checkForUpdate());
        // Starting the install raises the accepted build to 58. That silences the offer already in
        // hand as well as any new check for the same build.
        rig.service->markInstallStarted(*offer);
        QCOMPARE(rig.service->acceptedBuild(), qint64(58));
        QVERIFY(!rig.service->shouldShowPrompt(*offer));
        QVERIFY(!runTask(rig.service->checkForUpdate(true)).has_value());
    }

    // Set up by hand because a Rig always comes with a listening server, and here the connection
    // has to be refused.
    void unreachableServerGivesNoManifest()
    {
        QTemporaryDir dir;
        QNetworkAccessManager manager;
        HttpClient http(&manager);
        ManualClock clock;
        Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
        AppUpdateService::Deps deps;
        deps.http = &http;
        deps.prefs = &prefs;
        deps.clock = &clock;
        deps.appOrigin = QUrl(FakeHttpServer::refusingUrl());
        AppUpdateService service(deps);
        // A failed connection gives an empty result; the caller has no error to catch.
        QVERIFY(!runTask(service.fetchManifest(true)).has_value());
    }

    // https is accepted for a remote host, plain http for the loopback address, which is what a
    // local server uses. Other schemes and an address without a host are refused.
    void downloadAddressRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://cdn.example.com/v.exe") << true;
        QTest::newRow("loopback http") << QStringLiteral("http://127.0.0.1:8080/v.exe") << true;
        QTest::newRow("remote http") << QStringLiteral("http://cdn.example.com/v.exe") << false;
        QTest::newRow("file") << QStringLiteral("file:///tmp/v.exe") << false;
        QTest::newRow("no host") << QStringLiteral("https:///v.exe") << false;
    }
    void downloadAddressRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(AppUpdateService::isAllowedDownloadUrl(url), allowed);
    }
};

// No window or clipboard is used here, so an application without a GUI is enough; it still
// provides the event loop that the network requests need.
QTEST_GUILESS_MAIN(TestAppUpdateService)
#include "test_app_update_service.moc"
