/*
 * Checks the alert threshold and switches, the clipboard switch kept per agent, and the sending of
 * feedback, mostly through the services' public calls. The settings tests put a service over
 * Preferences at a temporary path and compare what it reads back with what was written, sometimes
 * writing to the same Preferences directly. The feedback tests go through FeedbackRig, which joins
 * client and service over real HTTP. They run first against a FakeHttpServer that records
 * requests, so a test can prove that nothing was sent, and then against a DevCloudProcess whose
 * stored rows are read back.
 */
#include "account/agent_identity_store.h"
#include "account/device_config.h"
#include "account/mobile_prefs.h"
#include "cloud/feedback_client.h"
#include "core/app_version_info.h"
#include "core/build_info.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"
#include "settings/feedback_service.h"
#include "settings/mobile_clipboard_sync.h"
#include "settings/notification_settings_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Declaration order matters here. deviceConfig points to prefs, http to network, client to http
// and service to client, and members are destroyed in reverse, so each pointer outlives its user.
// Moving service or client further up would leave them pointing at objects already gone during
// teardown.
struct FeedbackRig {
    Preferences prefs {temporaryPreferencesPath()};
    DeviceConfig deviceConfig {&prefs};
    QNetworkAccessManager network;
    HttpClient http {&network};
    std::unique_ptr<FeedbackClient> client;
    std::unique_ptr<FeedbackService> service;

    explicit FeedbackRig(const QString &origin, const QString &key = QStringLiteral("development-anon-key"))
    {
        // The test servers run on this machine, so a proxy configured on it must not get between
        // them and the client.
        network.setProxy(QNetworkProxy::NoProxy);
        client = std::make_unique<FeedbackClient>(&http, QUrl(origin), key);
        FeedbackService::Deps deps;
        deps.client = client.get();
        deps.prefs = &prefs;
        deps.deviceConfig = &deviceConfig;
        deps.configured = true;
        // A fixed name makes the "Device: DESK-7" line of the body predictable in
        // feedbackRequestShapeAndAnswers.
        deps.deviceName = [] { return QStringLiteral("DESK-7"); };
        // Must stay well below the 10000 ms stall in feedbackRequestShapeAndAnswers: there the
        // call has to end by timeout after about 2 s, not by the late 201.
        deps.timeout = 2s;
        service = std::make_unique<FeedbackService>(deps);
    }
};

} // namespace

class SettingsServicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A text that parses is stored as its number, and a rejected one leaves the 77 that
    // thresholdText stores first. 77 lies inside 50 to 110, differs from the accepted rows and is
    // not the default of 80, so a rejected text can't be mistaken for a stored one or for a reset.
    void thresholdText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        QTest::newRow("lowest") << QStringLiteral("50") << 50;
        QTest::newRow("highest, padded") << QStringLiteral("  110 ") << 110;
        QTest::newRow("ordinary") << QStringLiteral("85") << 85;
        QTest::newRow("one below") << QStringLiteral("49") << 77;
        QTest::newRow("one above") << QStringLiteral("111") << 77;
        QTest::newRow("negative") << QStringLiteral("-80") << 77;
        QTest::newRow("blank") << QStringLiteral("   ") << 77;
        QTest::newRow("letters") << QStringLiteral("eighty") << 77;
        // A fraction is refused as a whole, neither cut to 80 nor rounded to 81, though both would
        // be in range.
        QTest::newRow("fraction") << QStringLiteral("80.5") << 77;
        // Far beyond the range of int. It has to count as unparsable instead of wrapping into some
        // number that might pass the bounds.
        QTest::newRow("huge") << QStringLiteral("99999999999999999999") << 77;
        // These two characters are the Arabic-Indic digits for 80, a value in range, so this row
        // fails if the parser starts to accept digits outside ASCII.
        QTest::newRow("arabic digits") << QStringLiteral("\u0668\u0660") << 77;
    }
    void thresholdText()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        Preferences prefs(temporaryPreferencesPath());
        NotificationSettingsService settings(&prefs);
        QVERIFY(settings.setInt(77));
        // The bounds have to hold in parseThreshold itself. If it returned 49 and left the refusal
        // to setInt, the QVERIFY around setInt would fail, so "one below" passes when the parser
        // gives no value at all.
        if (const std::optional<int> value = NotificationSettingsService::parseThreshold(text))
            QVERIFY(settings.setInt(*value));
        QCOMPARE(settings.tempThreshold(), stored);
    }

    // Runs on one Preferences from empty to altered, so the order of steps counts: defaults are
    // read before any write, and the refused writes come before the key is set by hand.
    void alertSettingsDefaultsAndBounds()
    {
        Preferences prefs(temporaryPreferencesPath());
        NotificationSettingsService settings(&prefs);
        QVERIFY(settings.tempWarningEnabled());
        QCOMPARE(settings.tempThreshold(), 80);
        QVERIFY(settings.desktopAgentAlertsEnabled());
        QVERIFY(settings.desktopRelayAlertsEnabled());

        QVERIFY(!settings.setInt(49));
        QVERIFY(!settings.setInt(111));
        // Besides returning false, a refused setInt must leave no trace. The missing key also
        // shows that the 80 read above comes from the getter and was not written to the store by
        // reading it.
        QVERIFY(!prefs.contains(NotificationSettingsService::tempThresholdKey));
        // A value that some other writer put out of bounds reads as the default.
        prefs.setInteger(NotificationSettingsService::tempThresholdKey, 400);
        QCOMPARE(settings.tempThreshold(), 80);
        // A value of the wrong type is treated like one out of bounds: "hot" can't be read as a
        // number, so the getter falls back to 80.
        prefs.setString(NotificationSettingsService::tempThresholdKey, QStringLiteral("hot"));
        QCOMPARE(settings.tempThreshold(), 80);

        QVERIFY(settings.setBool(NotificationSettingsService::tempWarningKey, false));
        QVERIFY(settings.setBool(NotificationSettingsService::agentAlertsKey, false));
        QVERIFY(settings.setBool(NotificationSettingsService::relayAlertsKey, false));
        QVERIFY(!settings.tempWarningEnabled());
        QVERIFY(!settings.desktopAgentAlertsEnabled());
        QVERIFY(!settings.desktopRelayAlertsEnabled());
        // setBool takes a key as text, so it must refuse keys that are not its own switches.
        // Otherwise a caller could overwrite an unrelated entry such as this one through the
        // settings service.
        QVERIFY(!settings.setBool(QStringLiteral("velstrom_agent_token"), true));
        QVERIFY(!prefs.contains(QStringLiteral("velstrom_agent_token")));
    }

    // The switch is stored under a key that contains the agent id, and the id is looked up at the
    // time of the call. Changing activeAgentIdKey in prefs is therefore enough to move the same
    // sync object to another agent's setting.
    void clipboardSyncFollowsTheActiveAgent()
    {
        Preferences prefs(temporaryPreferencesPath());
        MemorySecretStore secrets;
        AgentIdentityStore identity(&prefs, &secrets, nullptr);
        MobilePrefs mobile(&prefs);
        MobileClipboardSync sync(&mobile, &identity);
        QVERIFY(runTask(sync.isEnabled())); // default on

        prefs.setString(AgentIdentityStore::activeAgentIdKey, QStringLiteral("agent-a"));
        runTask(sync.setEnabled(false));
        QVERIFY(!runTask(sync.isEnabled()));
        // Pins the stored key: the prefix, two underscores, then the agent id. A change of this
        // format would make settings already stored unreadable.
        QCOMPARE(prefs.boolean(QStringLiteral("linked_clipboard_enabled__agent-a")), false);

        // Another PC keeps its own setting; one named explicitly is stored for it.
        prefs.setString(AgentIdentityStore::activeAgentIdKey, QStringLiteral("agent-b"));
        QVERIFY(runTask(sync.isEnabled()));
        // agent-b is active here, so the explicit id must win over it. Agent-a held false since
        // the earlier setEnabled(false), and reading true after switching back proves that this
        // call reached agent-a's key.
        runTask(sync.setEnabled(true, QStringLiteral("agent-a")));
        prefs.setString(AgentIdentityStore::activeAgentIdKey, QStringLiteral("agent-a"));
        QVERIFY(runTask(sync.isEnabled()));
    }

    // Every row breaks one rule and keeps the other fields acceptable, so the expected text names
    // the rule that refused it. The "unknown type" row also shows that an empty e-mail passes,
    // since the answer is about the type.
    void feedbackFormRules_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("error");
        QTest::newRow("no title") << QStringLiteral("  \n ") << QString() << QStringLiteral("bug")
                                  << QStringLiteral("Add a title for your feedback");
        QTest::newRow("no at sign") << QStringLiteral("T") << QStringLiteral("me.example.com") << QStringLiteral("bug")
                                    << QStringLiteral("Enter a valid email address");
        QTest::newRow("domain without dot") << QStringLiteral("T") << QStringLiteral("me@localhost")
                                            << QStringLiteral("bug") << QStringLiteral("Enter a valid email address");
        QTest::newRow("two at signs") << QStringLiteral("T") << QStringLiteral("a@b@c.de") << QStringLiteral("bug")
                                      << QStringLiteral("Enter a valid email address");
        QTest::newRow("blank inside") << QStringLiteral("T") << QStringLiteral("a b@c.de") << QStringLiteral("bug")
                                      << QStringLiteral("Enter a valid email address");
        QTest::newRow("unknown type") << QStringLiteral("T") << QString() << QStringLiteral("rant")
                                      << QStringLiteral("Choose a feedback type");
    }
    void feedbackFormRules()
    {
        QFETCH(QString, title);
        QFETCH(QString, email);
        QFETCH(QString, type);
        QFETCH(QString, error);
        // No route is registered, because a form that fails its checks must not reach the network.
        // The server is still listening, so a request sent by mistake would show up in requests().
        FakeHttpServer server;
        QVERIFY(server.listen());
        FeedbackRig rig(server.baseUrl());
        const FeedbackResult result = runTask(rig.service->submit(QStringLiteral("details"), email, title, type));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, error);
        QVERIFY(server.requests().isEmpty()); // nothing half-validated leaves
    }

    // One rig goes through a full submission, a bare one, a refusal and a stall. The later steps
    // depend on the earlier ones: main_pc_name stays set for the bare body, and each new answer
    // for the route takes the place of the one before.
    void feedbackRequestShapeAndAnswers()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.on("POST", QStringLiteral("/rest/v1/feedback"), FakeHttpServer::Reply::text(201, {}));
        FeedbackRig rig(server.baseUrl(), QStringLiteral("anon-key-1"));
        // These two entries feed the last two lines of the body: main_pc_name gives "PC: Tower",
        // and the hostname inside system_info gives "PC hostname: tower-01".
        rig.prefs.setString(QStringLiteral("main_pc_name"), QStringLiteral("Tower"));
        rig.prefs.setJsonObject(
            QStringLiteral("system_info"), {{QStringLiteral("hostname"), QStringLiteral("tower-01")}});

        // Details, e-mail and title are padded with blanks on purpose, and the record below must
        // hold them trimmed.
        FeedbackResult sent = runTask(rig.service->submit(QStringLiteral("  It crashed.  "),
            QStringLiteral(" me@example.com "), QStringLiteral("  Crash  "), QStringLiteral("bug")));
        QVERIFY(sent.ok);
        const FakeHttpServer::Request request = server.requests().constLast();
        QCOMPARE(request.header("apikey"), QByteArray("anon-key-1"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer anon-key-1"));
        QCOMPARE(request.header("Prefer"), QByteArray("return=minimal"));
        QVERIFY(request.header("Content-Type").startsWith("application/json"));
        const QJsonObject record = request.json();
        QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Crash"));
        QCOMPARE(record.value(QStringLiteral("email")).toString(), QStringLiteral("me@example.com"));
        QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("bug"));
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("new"));
        // Compared as a QJsonValue so that the type counts too: a text "0" or a missing field
        // would fail, while toInt() would turn both into 0.
        QCOMPARE(record.value(QStringLiteral("votes")), QJsonValue(0));
        // The trimmed details, an empty line, "--" and then the context lines. Splitting the body
        // at line breaks and comparing whole lists also catches a changed order, an extra line or
        // a trailing line break.
        const QStringList expected = {QStringLiteral("It crashed."), QString(), QStringLiteral("--"),
            QStringLiteral("Platform: windows"),
            QStringLiteral("App: v") + BuildInfo::version() + QStringLiteral(" \u00b7 ")
                + AppVersionInfo::displayLabel(),
            QStringLiteral("Build: ") + BuildInfo::buildNumber(), QStringLiteral("Git: ") + BuildInfo::sourceRevision(),
            QStringLiteral("Branch: ") + BuildInfo::branch(), QStringLiteral("Built: ") + BuildInfo::buildTime(),
            QStringLiteral("Device: DESK-7"), QStringLiteral("PC: Tower"), QStringLiteral("PC hostname: tower-01")};
        QCOMPARE(record.value(QStringLiteral("body")).toString().split(u'\n'), expected);

        // No details: the body is the block alone, starting with "--"; an empty e-mail is left out.
        rig.prefs.remove(QStringLiteral("system_info"));
        QVERIFY(runTask(
            rig.service->submit(QString(), QStringLiteral("  "), QStringLiteral("Idea"), QStringLiteral("feature")))
                    .ok);
        const QJsonObject bare = server.requests().constLast().json();
        QVERIFY(bare.value(QStringLiteral("body")).toString().startsWith(QStringLiteral("--\nPlatform: windows\n")));
        // With system_info removed, the hostname line is left out altogether instead of appearing
        // with an empty value, which makes "PC: Tower" the end of the body.
        QVERIFY(bare.value(QStringLiteral("body")).toString().endsWith(QStringLiteral("\nPC: Tower")));
        QVERIFY(!bare.contains(QStringLiteral("email")));

        // Refusals and silence get their own texts.
        server.on("POST", QStringLiteral("/rest/v1/feedback"),
            FakeHttpServer::Reply::json(401, {{QStringLiteral("message"), QStringLiteral("Invalid API key")}}));
        // The server's own "Invalid API key" is not passed on to the user. An answer that refuses
        // the feedback gives this general text, while no answer at all gives the connection text
        // below.
        QCOMPARE(runTask(rig.service->submit({}, {}, QStringLiteral("T"), QStringLiteral("other"))).error,
            QStringLiteral("Could not send feedback \u2014 try again"));
        FakeHttpServer::Reply stall = FakeHttpServer::Reply::text(201, {});
        stall.delayMs = 10000;
        server.on("POST", QStringLiteral("/rest/v1/feedback"), stall);
        QCOMPARE(runTask(rig.service->submit({}, {}, QStringLiteral("T"), QStringLiteral("other"))).error,
            QStringLiteral("No connection \u2014 check your network"));
        // Here the connection itself is refused instead of timing out, and the user sees the same
        // text for both.
        FeedbackRig refused(FakeHttpServer::refusingUrl());
        QCOMPARE(runTask(refused.service->submit({}, {}, QStringLiteral("T"), QStringLiteral("other"))).error,
            QStringLiteral("No connection \u2014 check your network"));
    }

    void unconfiguredBuildSendsNothing()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        FeedbackRig rig(server.baseUrl());
        // The rig lends its working client and its own service is not used. Since the client could
        // reach the server, configured = false must be what stops the call.
        FeedbackService::Deps deps;
        deps.client = rig.client.get();
        deps.configured = false;
        FeedbackService service(deps);
        const FeedbackResult result = runTask(service.submit({}, {}, QStringLiteral("T"), QStringLiteral("bug")));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, FeedbackService::notConfigured);
        QVERIFY(server.requests().isEmpty());
    }

    void feedbackArrivesWholeInTheDevelopmentCloud()
    {
        DevCloudProcess cloud;
        QVERIFY2(cloud.start(), qPrintable(cloud.errorOutput()));
        FeedbackRig rig(cloud.origin());
        // A very long body and one that starts like the context block both arrive as typed.
        const QString longDetails = QString(100000, u'\u0628');
        // 100000 characters that take two bytes each in UTF-8 make a body of about 200 kB, so a
        // length limit counted in characters or in bytes would show up as a cut text.
        QVERIFY(
            runTask(rig.service->submit(longDetails, {}, QStringLiteral("Long"), QStringLiteral("improvement"))).ok);
        QVERIFY(runTask(rig.service->submit(QStringLiteral("-- DROP TABLE feedback; --"), QStringLiteral("x@y.io"),
                            QStringLiteral("Dashes"), QStringLiteral("bug")))
                    .ok);

        // Reads the table back with a plain GET, since a good answer to submit alone wouldn't show
        // what was stored. The apikey has to match the default key of FeedbackRig.
        HttpRequest list;
        list.url = QUrl(cloud.origin() + QStringLiteral("/rest/v1/feedback"));
        list.headers = {{QByteArrayLiteral("apikey"), QByteArrayLiteral("development-anon-key")}};
        list.timeout = 5s;
        const QJsonArray rows = QJsonDocument::fromJson(runTask(rig.http.send(list)).body).array();
        // The checks by index below rely on the rows coming back in the order they were sent:
        // "Long" first, "Dashes" second.
        QCOMPARE(rows.size(), 2);
        const QJsonObject first = rows.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("Long"));
        QVERIFY(first.value(QStringLiteral("body")).toString().startsWith(longDetails + QStringLiteral("\n\n--\n")));
        // The e-mail was left out of the request, and the stored row shows an explicit null. A
        // field absent from the answer would be undefined and would not compare equal.
        QCOMPARE(first.value(QStringLiteral("email")), QJsonValue(QJsonValue::Null));
        const QJsonObject second = rows.at(1).toObject();
        QVERIFY(second.value(QStringLiteral("body"))
                    .toString()
                    .startsWith(QStringLiteral("-- DROP TABLE feedback; --\n\n--\n")));
        QCOMPARE(second.value(QStringLiteral("email")).toString(), QStringLiteral("x@y.io"));
        QCOMPARE(second.value(QStringLiteral("type")).toString(), QStringLiteral("bug"));
        QCOMPARE(second.value(QStringLiteral("status")).toString(), QStringLiteral("new"));
        QCOMPARE(second.value(QStringLiteral("votes")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(SettingsServicesTest)
#include "test_settings_services.moc"
