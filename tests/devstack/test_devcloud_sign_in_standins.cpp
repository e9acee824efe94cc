// The Discord and Google sign-in stand-ins of the development cloud, over HTTP.
#include "devcloud_in_process.h"
#include "devcloud_test_api.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace velstrom;
using namespace velstrom::testing;

namespace {
using Form = QList<QPair<QString, QString>>;

// Builds an application/x-www-form-urlencoded body in the order of the list. Keys and values are
// percent-encoded, so an & or = inside a value can't split a field: "a&b" is sent as a%26b. Each
// pair adds at least its =, which is why a non-empty result is enough to know that a separator is
// due.
QByteArray encodeForm(const Form &fields)
{
    QByteArray out;
    for (const auto &[key, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// Reads a form field out of a page by pattern, not by parsing the HTML. The name and value
// attributes must stand next to each other in this order and in double quotes. The first match
// wins, entities are not decoded, and a page without the field gives an empty string.
QString hiddenValue(const QByteArray &html, const QString &name)
{
    const QRegularExpression pattern(QStringLiteral("name=\"%1\" value=\"([^\"]*)\"").arg(name));
    return pattern.match(QString::fromUtf8(html)).captured(1);
}

// The S256 transformation of PKCE: SHA-256 of the verifier in the URL-safe base64 alphabet without
// padding, so 32 hash bytes become 43 characters that need no escaping in a query.
QString challengeOf(const QByteArray &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The tests only read this address back from the Location header and don't connect to it. It has
// the form that the authorization endpoint accepts: http, a loopback host and an explicit port.
const QString kRedirect = QStringLiteral("http://127.0.0.1:53123/callback");
const QString kClient = QStringLiteral("desktop-client.apps.example");
// 54 characters long, within the 43 to 128 that PKCE allows. The challenge in goodAuthorization()
// and the verifier in exchange() both come from it, so they match unless a test overrides one.
const QByteArray kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk-0123456789";
} // namespace

// Plays both sides of each sign-in, the desktop application and the browser. For Discord the
// desktop creates a session and polls it, while the browser opens the consent page and answers it.
// For Google the browser's answer yields a redirect with a code, which the desktop exchanges for
// tokens. All tests share one server, so accounts and the advanced clock carry over from test to
// test; each test therefore starts its own session or authorization.
class TestDevCloudSignInStandins : public QObject {
    Q_OBJECT

private:
    HttpResponse postForm(const QString &path, const Form &fields)
    {
        return m_api.send("POST", path, encodeForm(fields), {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // Discord: the desktop's calls and the browser's answer.
    QJsonObject createDiscordSession()
    {
        const HttpResponse created = m_api.send("POST", QStringLiteral("/api/createDiscordAuthSession"),
            QByteArray("{}"), {{"Content-Type", "application/json"}});
        // The Qt Test check macros leave by a bare return, which doesn't fit a method that returns
        // a value, so a failure here ends the whole run and prints the server's answer.
        if (created.status != 200)
            qFatal("createDiscordAuthSession: %s", created.body.constData());
        return DevCloudApi::json(created);
    }
    // Polling changes the session once it is approved: the first poll after approval gets the
    // token and the next one gets 410. Call it once and keep the response if more than one check
    // needs it.
    HttpResponse discordStatus(const QString &session)
    {
        return m_api.send("GET",
            QStringLiteral("/api/discordAuthStatus?session=") + QString::fromLatin1(QUrl::toPercentEncoding(session)));
    }
    QString openConsentPage(const QJsonObject &session, HttpResponse *page = nullptr)
    {
        const QString authUrl = session.value(QStringLiteral("authUrl")).toString();
        // authUrl is absolute, but send() is given only path and query, so the origin is cut off
        // the front.
        const HttpResponse response = m_api.send("GET", authUrl.mid(m_cloud.origin().size()));
        if (page)
            *page = response;
        // The state comes from the form in the page, as a browser would submit it, and not from
        // the URL. It is empty if the page was refused, so callers that need the status pass a
        // page pointer.
        return hiddenValue(response.body, QStringLiteral("state"));
    }
    HttpResponse answerDiscord(const QString &state, const QString &decision, const QString &discordId,
        const QString &username = QStringLiteral("devuser"))
    {
        // Only the state links this answer to a session; the session id stays with the polling
        // side.
        return postForm(QStringLiteral("/discord-standin/decision"),
            {{QStringLiteral("state"), state}, {QStringLiteral("decision"), decision},
                {QStringLiteral("discord_id"), discordId}, {QStringLiteral("username"), username},
                {QStringLiteral("email"), QString()}});
    }
    // The uid that the custom token of an approved Discord sign-in signs into.
    QString discordSignIn(const QString &discordId, const QString &username = QStringLiteral("devuser"))
    {
        const QJsonObject session = createDiscordSession();
        const QString state = openConsentPage(session);
        // Each failed step gives an empty uid in place of a test failure, so callers must compare
        // with a uid known to be non-empty or check the result themselves.
        if (answerDiscord(state, QStringLiteral("approve"), discordId, username).status != 200)
            return {};
        const QJsonObject status
            = DevCloudApi::json(discordStatus(session.value(QStringLiteral("sessionId")).toString()));
        if (status.value(QStringLiteral("status")).toString() != QStringLiteral("approved"))
            return {};
        const HttpResponse signIn = m_api.auth(QStringLiteral("accounts:signInWithCustomToken"),
            {{QStringLiteral("token"), status.value(QStringLiteral("token"))},
                {QStringLiteral("returnSecureToken"), true}});
        return DevCloudApi::tokenClaims(DevCloudApi::json(signIn).value(QStringLiteral("idToken")).toString())
            .value(QStringLiteral("sub"))
            .toString();
    }

    // Google: the authorization request, the consent answer and its redirect.
    HttpResponse authorize(const QUrlQuery &query)
    {
        // The items were percent-encoded when they were added, and FullyEncoded keeps them that
        // way on the request line.
        return m_api.send("GET", QStringLiteral("/oauth-standin/authorize?") + query.toString(QUrl::FullyEncoded));
    }
    QUrlQuery goodAuthorization(const QString &state = QStringLiteral("state-1")) const
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("client_id"), kClient);
        // Values with reserved characters are encoded before they are added. A state of
        // st+ate/é&x=1 goes in as st%2Bate%2F%C3%A9%26x%3D1; left raw, its & and = could be read
        // as another parameter. The client id and the challenge hold only characters that need no
        // escaping.
        query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(kRedirect)));
        query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid%20email%20profile"));
        query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
        query.addQueryItem(QStringLiteral("code_challenge"), challengeOf(kVerifier));
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        return query;
    }
    // The loopback redirect of an answered consent page.
    QUrl consent(const QString &decision, const QString &state = QStringLiteral("state-1"),
        const QString &email = QStringLiteral("ada@example.com"))
    {
        // Every call makes a new authorization request, and the hidden consent value of its page
        // ties the answer to that request.
        const HttpResponse page = authorize(goodAuthorization(state));
        const HttpResponse answer = postForm(QStringLiteral("/oauth-standin/decision"),
            {{QStringLiteral("consent"), hiddenValue(page.body, QStringLiteral("consent"))},
                {QStringLiteral("decision"), decision}, {QStringLiteral("email"), email},
                {QStringLiteral("name"), QStringLiteral("Ada")}});
        // Both approval and denial are expected to redirect. Any other status gives an empty URL,
        // whose query has no code, error or state, so the caller's next check fails.
        if (answer.status != 302)
            return {};
        return QUrl::fromEncoded(answer.header("Location"));
    }
    HttpResponse exchange(const QString &code, const Form &overrides = {})
    {
        // A complete exchange that matches goodAuthorization(). The client secret is a made-up
        // value, and the exchange is still expected to succeed with it.
        Form fields {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("code"), code}, {QStringLiteral("client_id"), kClient},
            {QStringLiteral("client_secret"), QStringLiteral("ignored")}, {QStringLiteral("redirect_uri"), kRedirect},
            {QStringLiteral("code_verifier"), QString::fromLatin1(kVerifier)}};
        // An override replaces the value of a field that is already in the list; a key that isn't
        // there is dropped without notice. For example {{"code_verifier", "short"}} changes the
        // verifier and leaves the other five fields valid.
        for (const auto &[key, value] : overrides) {
            for (auto &field : fields) {
                if (field.first == key)
                    field.second = value;
            }
        }
        return postForm(QStringLiteral("/oauth-standin/token"), fields);
    }

    // Its clock is set by the tests, so a session can expire without waiting.
    InProcessDevCloud m_cloud;
    DevCloudApi m_api;

private Q_SLOTS:
    // Qt Test runs this once before the first test. The origin is taken only after the server has
    // started. discordSessionsExpire() depends on the 120 seconds set here, so change both
    // together.
    void initTestCase()
    {
        devcloud::DevCloudOptions options;
        options.discordSessionSeconds = 120;
        QVERIFY(m_cloud.start(options));
        m_api.setOrigin(m_cloud.origin());
    }

    void discordApprovalSignsInTheLinkedAccount()
    {
        const QJsonObject session = createDiscordSession();
        const QString sessionId = session.value(QStringLiteral("sessionId")).toString();
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(session.value(QStringLiteral("authUrl"))
                    .toString()
                    .startsWith(m_cloud.origin() + QStringLiteral("/discord-standin/authorize?state=")));
        // The browser's link does not carry the polling secret.
        QVERIFY(!session.value(QStringLiteral("authUrl")).toString().contains(sessionId));
        // A poll before the answer reports pending and must leave the session usable, since the
        // approval below is for the same session.
        QCOMPARE(DevCloudApi::json(discordStatus(sessionId)).value(QStringLiteral("status")).toString(),
            QStringLiteral("pending"));

        HttpResponse page;
        const QString state = openConsentPage(session, &page);
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        const HttpResponse approved
            = answerDiscord(state, QStringLiteral("approve"), QStringLiteral("4242"), QStringLiteral("<b>dev</b>"));
        QCOMPARE(approved.status, 200);
        // The user name was sent as markup and must not come back unescaped in the answer page.
        QVERIFY(!approved.body.contains("<b>dev</b>"));

        const HttpResponse status = discordStatus(sessionId);
        QCOMPARE(status.status, 200);
        const QJsonObject answer = DevCloudApi::json(status);
        QCOMPARE(answer.value(QStringLiteral("status")).toString(), QStringLiteral("approved"));
        // The polled token is a custom token, not yet a sign-in. Exchanging it gives an ID token,
        // whose sub claim is the uid.
        const HttpResponse signIn = m_api.auth(QStringLiteral("accounts:signInWithCustomToken"),
            {{QStringLiteral("token"), answer.value(QStringLiteral("token"))},
                {QStringLiteral("returnSecureToken"), true}});
        QCOMPARE(signIn.status, 200);
        const QString uid
            = DevCloudApi::tokenClaims(DevCloudApi::json(signIn).value(QStringLiteral("idToken")).toString())
                  .value(QStringLiteral("sub"))
                  .toString();
        QVERIFY(!uid.isEmpty());

        // The token is handed out once; the spent session then reads as expired.
        const HttpResponse again = discordStatus(sessionId);
        QCOMPARE(again.status, 410);
        QCOMPARE(DevCloudApi::json(again).value(QStringLiteral("status")).toString(), QStringLiteral("expired"));

        // The same Discord identity comes back to the same account; another gets its own.
        QCOMPARE(discordSignIn(QStringLiteral("4242")), uid);
        // Checked for being non-empty first, because a failed sign-in returns an empty string,
        // which would also differ from uid.
        const QString other = discordSignIn(QStringLiteral("9999"));
        QVERIFY(!other.isEmpty());
        QVERIFY(other != uid);
    }

    void discordDenialIsReportedAsError()
    {
        const QJsonObject session = createDiscordSession();
        // The 200 says that the browser's answer was accepted, not that the sign-in worked. A
        // denial needs no Discord id; the polling side learns of it as status "error" with a
        // message and no token.
        QCOMPARE(answerDiscord(openConsentPage(session), QStringLiteral("deny"), QString()).status, 200);
        const QJsonObject answer
            = DevCloudApi::json(discordStatus(session.value(QStringLiteral("sessionId")).toString()));
        QCOMPARE(answer.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        QVERIFY(!answer.value(QStringLiteral("error")).toString().isEmpty());
        QVERIFY(!answer.contains(QStringLiteral("token")));
    }

    void discordSessionsExpire()
    {
        const QJsonObject session = createDiscordSession();
        // The state is fetched while the session is still valid, so the late approval below is
        // refused for its age and not for an unknown state.
        const QString state = openConsentPage(session);
        // The clock counts milliseconds: 121 seconds is one more than the session lifetime set in
        // initTestCase(). It isn't set back afterwards.
        m_cloud.clock.advance(121 * 1000);
        const HttpResponse status = discordStatus(session.value(QStringLiteral("sessionId")).toString());
        QCOMPARE(status.status, 410);
        QCOMPARE(DevCloudApi::json(status).value(QStringLiteral("status")).toString(), QStringLiteral("expired"));
        // A late approval in the browser changes nothing.
        QCOMPARE(answerDiscord(state, QStringLiteral("approve"), QStringLiteral("4242")).status, 410);
        QCOMPARE(
            m_api.send("GET", session.value(QStringLiteral("authUrl")).toString().mid(m_cloud.origin().size())).status,
            410);
    }

    void discordRefusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        // A missing session parameter is a malformed request, 400, while an unknown session gets
        // 410, the same status as an expired or spent one. A wrong method gives 405 even when the
        // session parameter is present.
        QTest::newRow("status without a session")
            << QByteArray("GET") << QStringLiteral("/api/discordAuthStatus") << 400;
        QTest::newRow("status of an unknown session")
            << QByteArray("GET") << QStringLiteral("/api/discordAuthStatus?session=made-up") << 410;
        QTest::newRow("status by POST") << QByteArray("POST") << QStringLiteral("/api/discordAuthStatus?session=x")
                                        << 405;
        QTest::newRow("session by GET") << QByteArray("GET") << QStringLiteral("/api/createDiscordAuthSession") << 405;
        QTest::newRow("consent page of an unknown state")
            << QByteArray("GET") << QStringLiteral("/discord-standin/authorize?state=made-up") << 410;
    }

    void discordRefusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(int, status);
        // Only POST rows carry a body; a GET is sent with none.
        const std::optional<QByteArray> body
            = method == "POST" ? std::optional<QByteArray>(QByteArray("{}")) : std::nullopt;
        QCOMPARE(m_api.send(method, target, body, {{"Content-Type", "application/json"}}).status, status);
    }

    void googleDiscoveryNamesTheEndpoints()
    {
        const HttpResponse response = m_api.send("GET", QStringLiteral("/.well-known/openid-configuration"));
        QCOMPARE(response.status, 200);
        const QJsonObject document = DevCloudApi::json(response);
        // A client that follows discovery must arrive at the same two paths that authorize() and
        // exchange() use directly.
        QCOMPARE(document.value(QStringLiteral("authorization_endpoint")).toString(),
            m_cloud.origin() + QStringLiteral("/oauth-standin/authorize"));
        QCOMPARE(document.value(QStringLiteral("token_endpoint")).toString(),
            m_cloud.origin() + QStringLiteral("/oauth-standin/token"));
        QVERIFY(document.value(QStringLiteral("code_challenge_methods_supported"))
                    .toArray()
                    .contains(QStringLiteral("S256")));
    }

    void googleCodeFlowSignsIn()
    {
        // Holds characters that mean something in a query, plus a non-ASCII letter, to show that
        // the state survives the request, the consent page and the redirect unchanged.
        const QString state = QStringLiteral("st+ate/é&x=1");
        const QUrl redirected = consent(QStringLiteral("approve"), state);
        QCOMPARE(redirected.toString(QUrl::RemoveQuery), kRedirect);
        const QUrlQuery query(redirected);
        // FullyDecoded is needed for the comparison, as the default decoding can leave delimiters
        // such as %26 encoded.
        QCOMPARE(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), state);
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        QVERIFY(!code.isEmpty());

        const HttpResponse exchanged = exchange(code);
        QCOMPARE(exchanged.status, 200);
        const QJsonObject tokens = DevCloudApi::json(exchanged);
        const QString idToken = tokens.value(QStringLiteral("id_token")).toString();
        // The token must name the client that asked for it as its audience and carry the address
        // typed on the consent page.
        QCOMPARE(DevCloudApi::tokenClaims(idToken).value(QStringLiteral("aud")).toString(), kClient);
        QCOMPARE(DevCloudApi::tokenClaims(idToken).value(QStringLiteral("email")).toString(),
            QStringLiteral("ada@example.com"));
        // A code works once.
        QCOMPARE(exchange(code).status, 400);

        // postBody is itself a form-encoded string inside the JSON. The ID token goes in as it is,
        // because a JWT consists of URL-safe base64 and dots.
        const QJsonObject idp {{QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
            {QStringLiteral("postBody"), QStringLiteral("id_token=%1&providerId=google.com").arg(idToken)},
            {QStringLiteral("returnSecureToken"), true}, {QStringLiteral("returnIdpCredential"), true}};
        const HttpResponse signIn = m_api.auth(QStringLiteral("accounts:signInWithIdp"), idp);
        QCOMPARE(signIn.status, 200);
        const QJsonObject account = DevCloudApi::json(signIn);
        QCOMPARE(account.value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.com"));
        QVERIFY(!account.value(QStringLiteral("idToken")).toString().isEmpty());
    }

    // Each row spoils one field of an otherwise valid exchange. The 64 x characters have an
    // allowed length but the wrong hash, while "short" is below the minimum of 43. The other
    // redirect_uri differs only in its port, 53124 in place of 53123.
    void googleTokenRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong verifier") << "code_verifier" << QStringLiteral("x").repeated(64) << "invalid_grant";
        QTest::newRow("too short verifier") << "code_verifier" << QStringLiteral("short") << "invalid_grant";
        QTest::newRow("other redirect_uri") << "redirect_uri"
                                            << "http://127.0.0.1:53124/callback"
                                            << "invalid_grant";
        QTest::newRow("other client") << "client_id"
                                      << "someone-else"
                                      << "invalid_grant";
        QTest::newRow("unknown code") << "code"
                                      << "made-up"
                                      << "invalid_grant";
        QTest::newRow("other grant type") << "grant_type"
                                          << "refresh_token"
                                          << "unsupported_grant_type";
    }

    void googleTokenRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, error);
        // Each row gets a code of its own, so no result depends on what an earlier refusal did to
        // a code. The "unknown code" row then replaces it.
        const QString code = QUrlQuery(consent(QStringLiteral("approve"))).queryItemValue(QStringLiteral("code"));
        QVERIFY(!code.isEmpty());
        const HttpResponse refused = exchange(code, {{field, value}});
        QCOMPARE(refused.status, 400);
        QCOMPARE(DevCloudApi::json(refused).value(QStringLiteral("error")).toString(), error);
        QVERIFY(!DevCloudApi::json(refused).contains(QStringLiteral("id_token")));
    }

    void googleDenialRedirectsWithError()
    {
        // A denial still returns to the application, with the state it sent, so it can match the
        // answer to its request. The absence of a code matters as much as the error.
        const QUrlQuery query(consent(QStringLiteral("deny"), QStringLiteral("s-2")));
        QCOMPARE(query.queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));
        QCOMPARE(query.queryItemValue(QStringLiteral("state")), QStringLiteral("s-2"));
        QVERIFY(!query.hasQueryItem(QStringLiteral("code")));
    }

    void googleAuthorizationRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // in the redirect; empty: no redirect at all
        // The first five rows have a redirect address or client that can't be accepted, so the
        // error must stay on the page: redirecting would send the browser to an address that was
        // just refused.
        QTest::newRow("https redirect") << "redirect_uri"
                                        << "https://127.0.0.1:5000/cb" << 400 << "";
        QTest::newRow("remote redirect") << "redirect_uri"
                                         << "http://example.com:8080/cb" << 400 << "";
        QTest::newRow("LAN redirect") << "redirect_uri"
                                      << "http://192.168.1.20:8080/cb" << 400 << "";
        QTest::newRow("redirect without port") << "redirect_uri"
                                               << "http://127.0.0.1/cb" << 400 << "";
        QTest::newRow("no client") << "client_id"
                                   << "" << 400 << "";
        // From here on the client and redirect address are valid, so the error travels to the
        // application in the redirect. An empty value is sent as an empty parameter, not left out.
        QTest::newRow("no challenge") << "code_challenge"
                                      << "" << 302 << "invalid_request";
        QTest::newRow("plain challenge") << "code_challenge_method"
                                         << "plain" << 302 << "invalid_request";
        QTest::newRow("implicit flow") << "response_type"
                                       << "token" << 302 << "unsupported_response_type";
    }

    void googleAuthorizationRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, error);
        QUrlQuery query = goodAuthorization();
        // addQueryItem() appends, so without the removal the query would hold both the good value
        // and the bad one.
        query.removeAllQueryItems(field);
        query.addQueryItem(field, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        const HttpResponse response = authorize(query);
        QCOMPARE(response.status, status);
        if (error.isEmpty()) {
            // A refusal without a redirect must not offer the consent form either, or the user
            // could still approve the request.
            QVERIFY(!response.body.contains("name=\"consent\""));
            QVERIFY(response.header("Location").isEmpty());
        } else {
            const QUrl location = QUrl::fromEncoded(response.header("Location"));
            QCOMPARE(location.toString(QUrl::RemoveQuery), kRedirect);
            QCOMPARE(QUrlQuery(location).queryItemValue(QStringLiteral("error")), error);
            QCOMPARE(QUrlQuery(location).queryItemValue(QStringLiteral("state")), QStringLiteral("state-1"));
        }
    }
};

// Runs the tests with a core application and no GUI. The moc include after it is needed because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDevCloudSignInStandins)
#include "test_devcloud_sign_in_standins.moc"
