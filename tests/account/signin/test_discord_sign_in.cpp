// Discord sign-in against the development cloud's session functions and
// consent page; the request shapes against a scripted server.
#include "account/signin/discord_sign_in_service.h"
#include "core/errors/auth_error_messages.h"
#include "core/l10n/velstrom_strings.h"
#include "core/velstrom_env.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/fake_http_server.h"
#include "scripted_browser.h"
#include "signin_test_support.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

// Runs the Discord sign-in service through its session request, consent page and status polling,
// and checks both the account state and the errors it raises. Each test builds a Setup, picks how
// the scripted browser reacts, and awaits signIn() with runTask for success or failureOf for an
// expected error. The development cloud, HTTP client, clock and strings are shared by the whole
// class, while the account client, browser and service are new in each Setup. The cloud has to be
// running before a test asks for its origin. Tests that need exact or broken answers put a
// FakeHttpServer in place of the cloud's functions.
Q_DECLARE_METATYPE(ScriptedBrowser::Action)

class TestDiscordSignIn : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    QNetworkAccessManager m_nam;
    // Declared after m_nam so that the manager exists when its address is passed in, and outlives
    // the client on destruction.
    HttpClient m_http {&m_nam};
    SystemClock m_clock;
    // The service gets this same table, so expected messages are looked up by key here instead of
    // being copied as English text.
    const VelstromStrings m_strings = VelstromStrings::forLanguage(QStringLiteral("en"));

    // Member order matters: the service is given pointers to env, the account and the browser, so
    // it is declared last, built last and destroyed first. Because env is passed by address, a
    // test can still assign a new one after construction and before signIn().
    struct Setup {
        VelstromEnv env;
        AccountClient client;
        ScriptedBrowser browser;
        DiscordSignInService service;

        // The origin feeds both the environment and the account client, so session functions and
        // account live on one server unless a test replaces env.
        Setup(TestDiscordSignIn &test, const QString &origin, ScriptedBrowser::Action action,
            DiscordSignInService::Options options)
            : env(QUrl(origin), QUrl(QStringLiteral("http://127.0.0.1:1")))
            , client(&test.m_http, origin)
            , browser(action)
            , service({&test.m_http, &env, client.account.get(), &browser, &test.m_clock, &test.m_strings}, options)
        {
        }
    };

    // Polling every 20 ms keeps tests with several polls short, while 20 s leaves the successful
    // flows far from the deadline. The options come back by value, so a test can change its own
    // copy.
    static DiscordSignInService::Options quick()
    {
        DiscordSignInService::Options options;
        options.pollInterval = 20ms;
        options.deadline = 20s;
        return options;
    }

private Q_SLOTS:
    // Qt Test runs this once before the other slots and skips them if it fails; the process output
    // then becomes the failure message.
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    // Signs in twice with separate clients and browsers, so the only link between the two runs is
    // the identity stored in the cloud.
    void authorizeSignsIn()
    {
        Setup first(*this, m_cloud.origin(), ScriptedBrowser::Action::Approve, quick());
        // The form fields have to be set before signIn() runs, because the browser is driven from
        // inside that call.
        first.browser.setField(QStringLiteral("discord_id"), QStringLiteral("424242"));
        first.browser.setField(QStringLiteral("username"), QStringLiteral("ada"));
        const AuthUser user = runTask(first.service.signIn());
        QVERIFY(!user.uid.isEmpty());
        QVERIFY(first.client.account->signedIn());
        QCOMPARE(first.client.account->uid(), user.uid);
        // The size check comes first because QCOMPARE leaves the test on failure, which keeps
        // constFirst() off an empty list.
        QCOMPARE(first.browser.openedUrls().size(), 1);
        QCOMPARE(first.browser.openedUrls().constFirst().path(), QStringLiteral("/discord-standin/authorize"));

        // The same Discord identity signs in to the same account.
        Setup second(*this, m_cloud.origin(), ScriptedBrowser::Action::Approve, quick());
        // No username is set this time; the matching uid shows that the Discord id alone selects
        // the account.
        second.browser.setField(QStringLiteral("discord_id"), QStringLiteral("424242"));
        QCOMPARE(runTask(second.service.signIn()).uid, user.uid);
    }

    void failures_data()
    {
        QTest::addColumn<ScriptedBrowser::Action>("action");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("cancel on the page") << ScriptedBrowser::Action::Deny << 20000 << "discord-oauth-denied"
                                            << "Discord sign-in was cancelled"; // the function's own error text
        // With 300 ms and a poll every 20 ms, roughly 15 status requests fit before the deadline.
        // The rows with 20000 are expected to end long before theirs.
        QTest::newRow("no answer before the deadline")
            << ScriptedBrowser::Action::Nothing << 300 << "discord-oauth-timeout"
            << m_strings.tr(QStringLiteral("discord_sign_in_timeout"));
        QTest::newRow("browser does not open")
            << ScriptedBrowser::Action::FailToOpen << 20000 << "discord-browser-failed"
            << m_strings.tr(QStringLiteral("could_not_open_browser_discord"));
    }

    // Runs one row against the real cloud and checks the error at three levels: internal code,
    // message text and the support code shown for it.
    void failures()
    {
        QFETCH(ScriptedBrowser::Action, action);
        QFETCH(int, deadlineMs);
        QFETCH(QString, code);
        QFETCH(QString, message);

        DiscordSignInService::Options options = quick();
        options.deadline = std::chrono::milliseconds(deadlineMs);
        Setup setup(*this, m_cloud.origin(), action, options);
        // Started before signIn() so that the measured time covers the whole flow, including the
        // session request.
        QElapsedTimer elapsed;
        elapsed.start();
        const std::exception_ptr error = failureOf(setup.service.signIn());
        QCOMPARE(authCodeOf(error), code);
        QCOMPARE(authMessageOf(error), message);
        QVERIFY(!setup.client.account->signedIn());
        // The lower bound shows that the service really waited; a timeout raised at once would
        // pass the code and message checks. The other rows end on an event, so they have no
        // minimum time.
        if (action == ScriptedBrowser::Action::Nothing)
            QVERIFY(elapsed.elapsed() >= deadlineMs);
        // Everything the browser flow raises maps to "did not finish".
        QCOMPARE(discordSignInError(error).code(), QStringLiteral("VL-AUTH-008"));
    }

    // A session that the server expires gives the same error code as the client's own deadline, so
    // only the elapsed time can tell the two apart.
    void expiredSessionEndsThePollAtOnce()
    {
        // The session lifetime is a start argument, so this test needs its own process and leaves
        // the shared cloud's sessions as they were.
        DevCloudProcess shortSessions;
        DevCloudProcess::Options cloudOptions;
        cloudOptions.extraArguments = {QStringLiteral("--discord-session-seconds"), QStringLiteral("1")};
        QVERIFY2(shortSessions.start(cloudOptions), qPrintable(shortSessions.errorOutput()));

        DiscordSignInService::Options options = quick();
        options.pollInterval = 100ms;
        // Sixty seconds against the 10 s limit checked below leaves a wide gap: a service that
        // ignored the expiry and polled on could not pass.
        options.deadline = 60s;
        Setup setup(*this, shortSessions.origin(), ScriptedBrowser::Action::Nothing, options);
        QElapsedTimer elapsed;
        elapsed.start();
        const std::exception_ptr error = failureOf(setup.service.signIn());
        QCOMPARE(authCodeOf(error), QStringLiteral("discord-oauth-timeout"));
        // The 410 ended it about a second in, long before the deadline.
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // The rows fall into two groups. Answers that are not a JSON "ok" give discord-not-configured;
    // answers that are ok but lack a usable session id or address give discord-bad-session.
    void requestShapesAndUnusableAnswers_data()
    {
        QTest::addColumn<int>("createStatus");
        QTest::addColumn<QByteArray>("createBody");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        const QString unavailable = m_strings.tr(QStringLiteral("discord_sign_in_unavailable"));
        const QString failed = m_strings.tr(QStringLiteral("discord_sign_in_failed"));
        // The service's own error text wins over the local string when there is one; the next row
        // has no body and falls back to the local string.
        QTest::newRow("503 with the service's error")
            << 503 << QByteArray("{\"ok\":false,\"error\":\"Discord sign-in is switched off\"}")
            << "discord-not-configured"
            << "Discord sign-in is switched off";
        QTest::newRow("503 without a body") << 503 << QByteArray() << "discord-not-configured" << unavailable;
        // An HTTP 200 is not enough: the ok flag decides, and without an error field the local
        // text is used.
        QTest::newRow("200 but not ok") << 200 << QByteArray("{\"ok\":false}") << "discord-not-configured"
                                        << unavailable;
        QTest::newRow("HTML instead of JSON")
            << 200 << QByteArray("<html>gateway</html>") << "discord-not-configured" << unavailable;
        QTest::newRow("no session id") << 200 << QByteArray("{\"ok\":true,\"authUrl\":\"http://127.0.0.1:9/a\"}")
                                       << "discord-bad-session" << failed;
        QTest::newRow("empty auth url") << 200 << QByteArray("{\"ok\":true,\"sessionId\":\"s1\",\"authUrl\":\"\"}")
                                        << "discord-bad-session" << failed;
        // A well-formed URL with the wrong scheme. It has to be refused before the browser is
        // asked to open it, which the test checks through openedUrls().
        QTest::newRow("auth url that is no web page")
            << 200 << QByteArray("{\"ok\":true,\"sessionId\":\"s1\",\"authUrl\":\"file:///etc/passwd\"}")
            << "discord-bad-session" << failed;
    }

    // Only the session route is scripted, and exactly one request is expected, so the flow must
    // stop at the session answer without polling.
    void requestShapesAndUnusableAnswers()
    {
        QFETCH(int, createStatus);
        QFETCH(QByteArray, createBody);
        QFETCH(QString, code);
        QFETCH(QString, message);

        FakeHttpServer functions;
        QVERIFY(functions.listen());
        // The body goes out as raw bytes labelled as JSON, so even the HTML row reaches the parser
        // under a JSON content type.
        functions.on("POST", QStringLiteral("/api/createDiscordAuthSession"),
            FakeHttpServer::Reply::text(createStatus, createBody, "application/json"));
        Setup setup(*this, functions.baseUrl(), ScriptedBrowser::Action::Nothing, quick());
        const std::exception_ptr error = failureOf(setup.service.signIn());
        QCOMPARE(authCodeOf(error), code);
        QCOMPARE(authMessageOf(error), message);
        QVERIFY(setup.browser.openedUrls().isEmpty());
        // Errors in creating the session map to VL-AUTH-002, whereas those in failures(), once a
        // session exists, map to VL-AUTH-008.
        QCOMPARE(discordSignInError(error).code(), QStringLiteral("VL-AUTH-002"));

        // The session request: "{}" with only a JSON content type, no token.
        QCOMPARE(functions.requests().size(), 1);
        const FakeHttpServer::Request sent = functions.requests().constFirst();
        QCOMPARE(sent.body, QByteArray("{}"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!sent.hasHeader("Authorization"));
    }

    void unansweredRequestsEndAtTheDeadline_data()
    {
        QTest::addColumn<bool>("sessionAnswers");
        QTest::newRow("session request never answered") << false;
        QTest::newRow("status request never answered") << true;
    }

    // The deadline has to cut off a request that is still in flight, not just be looked at between
    // polls. The two rows hang the session request and the first status request in turn.
    void unansweredRequestsEndAtTheDeadline()
    {
        QFETCH(bool, sessionAnswers);
        constexpr int deadlineMs = 600;
        const FakeHttpServer::Reply never = [] {
            FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(200, {});
            // 3600 * 1000 ms is one hour, so the reply cannot arrive within the 600 ms deadline.
            reply.delayMs = 3600 * 1000;
            return reply;
        }();
        FakeHttpServer functions;
        QVERIFY(functions.listen());
        functions.on("POST", QStringLiteral("/api/createDiscordAuthSession"),
            sessionAnswers ? FakeHttpServer::Reply::json(200,
                {{QStringLiteral("ok"), true}, {QStringLiteral("sessionId"), QStringLiteral("s1")},
                    {QStringLiteral("authUrl"), functions.baseUrl() + QStringLiteral("/consent")}})
                           : never);
        // The id in this route must match the "s1" handed out by the session reply. In the row
        // where that reply never comes, the route stays unused.
        functions.on("GET", QStringLiteral("/api/discordAuthStatus?session=s1"), never);

        DiscordSignInService::Options options = quick();
        options.deadline = std::chrono::milliseconds(deadlineMs);
        Setup setup(*this, functions.baseUrl(), ScriptedBrowser::Action::Nothing, options);
        QElapsedTimer elapsed;
        elapsed.start();
        const std::exception_ptr error = failureOf(setup.service.signIn(), 10000);
        QCOMPARE(authCodeOf(error), QStringLiteral("discord-oauth-timeout"));
        QCOMPARE(authMessageOf(error), m_strings.tr(QStringLiteral("discord_sign_in_timeout")));
        // Allows 600 + 2000 = 2600 ms, leaving slack for a slow machine while still ruling out a
        // wait for the reply.
        QVERIFY2(elapsed.elapsed() < deadlineMs + 2000, qPrintable(QString::number(elapsed.elapsed())));
        // One status request, although 600 ms would hold about 30 intervals of 20 ms: no new poll
        // starts while the previous one is unanswered.
        QCOMPARE(functions.count(QStringLiteral("/api/discordAuthStatus?session=s1")), sessionAnswers ? 1 : 0);
    }

    void pollRunsUntilTheTokenWithPlainRequests()
    {
        // A real account and its custom token from the development cloud; the
        // scripted server hands the token out after a few unfinished answers.
        const QString uid = QStringLiteral("discord-poll-%1").arg(QDateTime::currentMSecsSinceEpoch());
        HttpRequest mint;
        mint.method = "POST";
        mint.url = QUrl(m_cloud.origin() + QStringLiteral("/_dev/customToken"));
        mint.headers = {{"Content-Type", "application/json"}};
        // Joining the JSON by hand works because the uid holds only ASCII letters, digits and
        // hyphens, so nothing needs escaping.
        mint.body = QByteArray("{\"uid\":\"") + uid.toLatin1() + QByteArray("\"}");
        const HttpResponse minted = runTask(m_http.send(mint));
        QCOMPARE(minted.status, 200);
        // A body that is not JSON or has no token gives an empty string here, which the next check
        // catches.
        const QString customToken
            = QJsonDocument::fromJson(minted.body).object().value(QStringLiteral("token")).toString();
        QVERIFY(!customToken.isEmpty());

        FakeHttpServer functions;
        QVERIFY(functions.listen());
        // The session id contains a space and an ampersand on purpose. Unencoded, the ampersand
        // would end the session parameter early and the status route below would not match.
        functions.on("POST", QStringLiteral("/api/createDiscordAuthSession"),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("ok"), true}, {QStringLiteral("sessionId"), QStringLiteral("a b&c")},
                    {QStringLiteral("authUrl"), functions.baseUrl() + QStringLiteral("/consent")}}));
        int polls = 0;
        // The answers go by poll number: pending, a 502, approved without a token, then approved
        // with one. Only the fourth may end the polling.
        functions.on("GET", QStringLiteral("/api/discordAuthStatus?session=a%20b%26c"), [&](const auto &) {
            ++polls;
            if (polls == 1)
                return FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("pending")}});
            if (polls == 2)
                return FakeHttpServer::Reply::text(502, "Bad gateway"); // not JSON: keeps polling
            if (polls == 3) // approved without a token is not an answer yet
                return FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("approved")}});
            return FakeHttpServer::Reply::json(200,
                {{QStringLiteral("ok"), true}, {QStringLiteral("status"), QStringLiteral("approved")},
                    {QStringLiteral("token"), customToken}});
        });
        Setup setup(*this, m_cloud.origin(), ScriptedBrowser::Action::Nothing, quick());
        // Functions at the scripted server, the account at the development cloud.
        setup.env = VelstromEnv(QUrl(functions.baseUrl()), QUrl(QStringLiteral("http://127.0.0.1:1")));
        const AuthUser user = runTask(setup.service.signIn());
        // The uid was chosen above, so equality shows that the token from the fourth answer is the
        // one that signed in.
        QCOMPARE(user.uid, uid);
        QVERIFY(setup.client.account->signedIn());
        QCOMPARE(polls, 4);
        QCOMPARE(setup.browser.openedUrls(), QList<QUrl> {QUrl(functions.baseUrl() + QStringLiteral("/consent"))});
        // The status requests carry nothing but the session.
        for (const FakeHttpServer::Request &request : functions.requests()) {
            // The session request is a POST and does have a content type, so only the GET requests
            // are held to these rules.
            if (request.method == "GET") {
                QVERIFY(!request.hasHeader("Authorization"));
                QVERIFY(!request.hasHeader("Content-Type"));
                QVERIFY(request.body.isEmpty());
            }
        }
    }
};

// Runs the tests under a QCoreApplication, whose event loop is enough for networking and needs no
// display.
QTEST_GUILESS_MAIN(TestDiscordSignIn)
#include "test_discord_sign_in.moc"
