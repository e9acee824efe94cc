// Google sign-in end to end: the stand-in's consent page driven like a
// browser, the loopback redirect, the PKCE code exchange and the account's
// provider sign-in, all against the development cloud.
#include "account/signin/google_sign_in_service.h"
#include "core/errors/auth_error_messages.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/fake_http_server.h"
#include "scripted_browser.h"
#include "signin_test_support.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

// Drives the Google sign-in service from consent page to signed-in account, then breaks the flow
// at one step after another. config() points both OAuth endpoints at the development cloud;
// failures() redirects the token endpoint to a local fake server that refuses, answers
// incompletely or is bypassed by an unreachable address. The scripted browser plays the user and
// keeps what the loopback listener answered, so tests can check both ends of the redirect. Cloud
// and fake server are started once and shared, which is why the request log is cleared for each
// row. A last test covers reading the client settings from deployment text.
Q_DECLARE_METATYPE(ScriptedBrowser::Action)

namespace {
// Selects where failures() sends the code exchange; Standin keeps the endpoint that config() set.
enum class TokenEndpoint { Standin, Refusing, Unreachable, NoIdToken };
}
// Lets the enum be stored in a QVariant, which is how the data table columns hold their values.
Q_DECLARE_METATYPE(TokenEndpoint)

class TestGoogleSignIn : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    QNetworkAccessManager m_nam;
    HttpClient m_http {&m_nam};
    // Shared by all rows of failures(); its request log shows whether an exchange was attempted
    // against it.
    FakeHttpServer m_fakeToken;

    // Called from inside the tests because the endpoints need the origin of a running cloud. No
    // client secret is set, which the form check in failures() relies on.
    GoogleSignInService::Config config() const
    {
        GoogleSignInService::Config config;
        config.clientId = QStringLiteral("velstrom-desktop-test");
        config.authorizationEndpoint = QUrl(m_cloud.origin() + QStringLiteral("/oauth-standin/authorize"));
        config.tokenEndpoint = QUrl(m_cloud.origin() + QStringLiteral("/oauth-standin/token"));
        // Waiting for the user and waiting for the token endpoint have separate limits, so a row
        // can shorten one without touching the other.
        config.browserTimeout = 10s;
        config.exchangeTimeout = 10s;
        return config;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        QVERIFY(m_fakeToken.listen());
        m_fakeToken.on("POST", QStringLiteral("/refusing"),
            FakeHttpServer::Reply::json(400,
                {{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                    {QStringLiteral("error_description"), QStringLiteral("the code is unknown")}}));
        // A successful status with an access token but no id_token, to show that a 200 alone does
        // not complete the sign-in.
        m_fakeToken.on("POST", QStringLiteral("/no-id-token"),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("access_token"), QStringLiteral("opaque")},
                    {QStringLiteral("token_type"), QStringLiteral("Bearer")}}));
    }

    void signsInThroughTheBrowser()
    {
        AccountClient client(&m_http, m_cloud.origin());
        // The capital G is deliberate: the account is expected to report the address in lower
        // case, as the comparison with toLower() shows.
        const QString email = uniqueEmail(QStringLiteral("Grace"));
        ScriptedBrowser browser(ScriptedBrowser::Action::Approve);
        browser.setField(QStringLiteral("email"), email);
        browser.setField(QStringLiteral("name"), QStringLiteral("Grace Hopper"));
        // Makes the browser also ask the loopback listener for a favicon, a request that must not
        // be taken for the redirect.
        browser.setProbeFavicon(true);
        GoogleSignInService service(config(), &m_http, client.account.get(), &browser);
        // The spy has to be attached before signIn(), since it records only signals emitted after
        // it is created.
        QSignalSpy opened(&service, &GoogleSignInService::browserOpened);

        const AuthUser user = runTask(service.signIn());
        QVERIFY(!user.uid.isEmpty());
        QCOMPARE(user.email, email.toLower());
        QVERIFY(client.account->signedIn());
        QCOMPARE(client.account->uid(), user.uid);

        // What the consent page was asked for.
        QCOMPARE(opened.count(), 1);
        // The first index is the emission and the second its argument, so this is the URL
        // announced by the first sign-in.
        const QUrl consent = opened.at(0).at(0).toUrl();
        QCOMPARE(browser.openedUrls(), QList<QUrl> {consent});
        const QUrlQuery query(consent);
        // Full decoding is needed because the redirect URI and the scope are percent-encoded
        // inside the query; the default form may leave some characters encoded.
        const auto item
            = [&](const char *name) { return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
        QCOMPARE(item("response_type"), QStringLiteral("code"));
        QCOMPARE(item("client_id"), QStringLiteral("velstrom-desktop-test"));
        QCOMPARE(item("scope"), QStringLiteral("openid email profile"));
        QCOMPARE(item("code_challenge_method"), QStringLiteral("S256"));
        // An S256 challenge is a 32-byte SHA-256 digest in unpadded base64url: 256 bits at 6 bits
        // per character round up to 43 characters.
        QCOMPARE(item("code_challenge").size(), 43);
        QVERIFY(item("state").size() >= 43);
        // Host and path are fixed and checked; the port is not compared.
        const QUrl redirectUri(item("redirect_uri"));
        QCOMPARE(redirectUri.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(redirectUri.path(), GoogleSignInService::callbackPath);

        // The favicon probe was turned away without ending the wait, and the
        // tab that brought the code back got its closing page.
        QVERIFY(waitUntil(browser.finished(), 5000));
        QCOMPARE(browser.faviconStatus(), 404);
        QCOMPARE(browser.lastStatus(), 200);
        QVERIFY(browser.lastBody().contains("You can close this tab and return to Velstrom"));

        // One redirect per sign-in: the listener is gone afterwards.
        HttpRequest late;
        late.url = redirectUri;
        // Limits the wait in case something does accept the connection and stays silent. The
        // expected result is a NetworkError, not an HTTP status.
        late.timeout = 5s;
        QVERIFY_THROWS_EXCEPTION(NetworkError, runTask(m_http.send(late)));

        // The same Google account again: same user, fresh state and challenge.
        runTask(client.account->signOut());
        // The same service object is used again, so nothing left over from the first run may block
        // or leak into the second. Its URL is the spy's second emission, at(1).
        const AuthUser again = runTask(service.signIn());
        QCOMPARE(again.uid, user.uid);
        const QUrlQuery second(opened.at(1).at(0).toUrl());
        QVERIFY(second.queryItemValue(QStringLiteral("state")) != item("state"));
        QVERIFY(second.queryItemValue(QStringLiteral("code_challenge")) != item("code_challenge"));
    }

    // The exchanges column is the number of requests that must reach the fake token server. Rows
    // that fail earlier still use Refusing, so an exchange made by mistake would be counted there.
    void failures_data()
    {
        QTest::addColumn<ScriptedBrowser::Action>("action");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<TokenEndpoint>("tokenEndpoint");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("supportCode");
        QTest::addColumn<int>("exchanges");

        using A = ScriptedBrowser::Action;
        // Failures before the exchange leave the (fake) token endpoint untouched.
        QTest::newRow("user denies") << A::Deny << true << TokenEndpoint::Refusing << "desktop-oauth-denied"
                                     << "VL-AUTH-008" << 0;
        // The redirect does come back, but with a state other than the one sent, so it must be
        // rejected before the code is exchanged.
        QTest::newRow("redirect with another state")
            << A::ForgeRedirect << true << TokenEndpoint::Refusing << "desktop-oauth-state"
            << "VL-AUTH-008" << 0;
        QTest::newRow("browser never returns")
            << A::Nothing << true << TokenEndpoint::Refusing << "desktop-oauth-timeout"
            << "VL-AUTH-008" << 0;
        QTest::newRow("no browser") << A::FailToOpen << true << TokenEndpoint::Refusing << "desktop-browser-failed"
                                    << "VL-AUTH-008" << 0;
        // A missing client id is a setup problem and maps to VL-AUTH-002, unlike the browser
        // failures above, which map to VL-AUTH-008.
        QTest::newRow("no client id") << A::Approve << false << TokenEndpoint::Refusing
                                      << "desktop-google-not-configured"
                                      << "VL-AUTH-002" << 0;
        QTest::newRow("token endpoint refuses")
            << A::Approve << true << TokenEndpoint::Refusing << "desktop-token-exchange"
            << "VL-AUTH-002" << 1;
        // Zero exchanges although one is attempted: the address belongs to no route of the fake
        // server, so nothing is logged there.
        QTest::newRow("token endpoint unreachable")
            << A::Approve << true << TokenEndpoint::Unreachable << "desktop-token-exchange"
            << "VL-AUTH-002" << 0;
        QTest::newRow("answer without ID token")
            << A::Approve << true << TokenEndpoint::NoIdToken << "desktop-no-id-token"
            << "VL-AUTH-002" << 1;
    }

    // Builds the settings for one row, runs signIn() and checks the error, the support code and
    // the request log. It then checks what the browser tab was shown.
    void failures()
    {
        QFETCH(ScriptedBrowser::Action, action);
        QFETCH(bool, configured);
        QFETCH(TokenEndpoint, tokenEndpoint);
        QFETCH(QString, code);
        QFETCH(QString, supportCode);
        QFETCH(int, exchanges);

        GoogleSignInService::Config settings = config();
        if (!configured)
            settings.clientId.clear();
        // Only this row waits for the timeout to run out, so it is cut from 10 s to 200 ms; the
        // others keep the longer limit.
        if (action == ScriptedBrowser::Action::Nothing)
            settings.browserTimeout = 200ms;
        switch (tokenEndpoint) {
        case TokenEndpoint::Standin:
            break;
        case TokenEndpoint::Refusing:
            settings.tokenEndpoint = QUrl(m_fakeToken.baseUrl() + QStringLiteral("/refusing"));
            break;
        case TokenEndpoint::Unreachable:
            settings.tokenEndpoint = QUrl(FakeHttpServer::refusingUrl() + QStringLiteral("/token"));
            break;
        case TokenEndpoint::NoIdToken:
            settings.tokenEndpoint = QUrl(m_fakeToken.baseUrl() + QStringLiteral("/no-id-token"));
            break;
        }
        // Without this the counts would add up across rows: the request from "token endpoint
        // refuses" would still be there when the next row expects 0.
        m_fakeToken.clearRequests();

        AccountClient client(&m_http, m_cloud.origin());
        ScriptedBrowser browser(action);
        GoogleSignInService service(settings, &m_http, client.account.get(), &browser);
        const std::exception_ptr error = failureOf(service.signIn());
        QCOMPARE(authCodeOf(error), code);
        QCOMPARE(googleSignInError(error).code(), supportCode);
        QVERIFY(!client.account->signedIn());
        QCOMPARE(m_fakeToken.requests().size(), exchanges);

        // Also guards constFirst() below, since the log is empty in rows that expect no exchange.
        if (exchanges > 0) {
            // The exchange carried the verifier and the same redirect URI, form-encoded.
            const FakeHttpServer::Request sent = m_fakeToken.requests().constFirst();
            QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
            const QUrlQuery form(QString::fromLatin1(sent.body));
            QCOMPARE(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
            // 43 characters is the shortest code verifier that PKCE allows.
            QVERIFY(form.queryItemValue(QStringLiteral("code_verifier")).size() >= 43);
            QVERIFY(!form.queryItemValue(QStringLiteral("code")).isEmpty());
            const QUrlQuery consent(browser.openedUrls().constFirst());
            // Both values are fully decoded first, so differences in percent-encoding between the
            // form and the consent URL do not matter.
            QCOMPARE(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            // The configuration has no secret, so the field has to be left out of the form
            // altogether, not sent empty.
            QVERIFY(!form.hasQueryItem(QStringLiteral("client_secret")));
        }
        // Nothing is excluded because that browser never comes back to the listener, so there is
        // no closing page to wait for. Denied and forged redirects are included and must get the
        // page too.
        if (!browser.openedUrls().isEmpty() && action != ScriptedBrowser::Action::Nothing) {
            // The browser tab is still told to go back to the application, whatever failed after it
            // came back (and the browser is not destroyed with its last request in flight).
            QVERIFY(waitUntil(browser.finished(), 5000));
            QCOMPARE(browser.lastStatus(), 200);
            QVERIFY(browser.lastBody().contains("You can close this tab and return to Velstrom"));
        }
    }

    void deploymentSettingsCarryTheClient()
    {
        const DeploymentSettings settings = DeploymentSettings::fromText(
            QStringLiteral("[google]\nclient_id = desktop-client\nclient_secret = public-secret\n"
                           "authorization_endpoint = https://accounts.example/o/auth\n"
                           "token_endpoint = https://oauth.example/token\n"),
            QStringLiteral("test.ini"));
        // No warnings means that all four keys in the text were accepted by the parser.
        QVERIFY(settings.warnings.isEmpty());
        const auto config = GoogleSignInService::Config::fromDeployment(settings);
        QCOMPARE(config.clientId, QStringLiteral("desktop-client"));
        QCOMPARE(config.clientSecret, QStringLiteral("public-secret"));
        QCOMPARE(config.authorizationEndpoint, QUrl(QStringLiteral("https://accounts.example/o/auth")));
        QCOMPARE(config.tokenEndpoint, QUrl(QStringLiteral("https://oauth.example/token")));
        // An endpoint that is not a URL must raise an error when the text is read, before a
        // service is ever built from it.
        QVERIFY_THROWS_EXCEPTION(DeploymentSettingsError,
            DeploymentSettings::fromText(
                QStringLiteral("[google]\ntoken_endpoint = not a url\n"), QStringLiteral("bad.ini")));
    }
};

// No window is needed: the browser is scripted, and a QCoreApplication provides the event loop.
QTEST_GUILESS_MAIN(TestGoogleSignIn)
#include "test_google_sign_in.moc"
