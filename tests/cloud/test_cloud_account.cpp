/*
 * Checks CloudAccount through sign-in, token renewal, restart, profile changes and deletion, using
 * a FakeHttpServer, an in-memory secret store and a clock moved by hand. A sign-in brings an ID
 * token and a refresh token, the user's profile comes from a separate lookup request, and the
 * session is written to the secret store. Later token requests are answered from memory or through
 * the token endpoint, depending on the clock. The tests compare three things that must agree: the
 * account's state, the stored session and the requests the server recorded. A route has to be
 * registered before the account call that needs it.
 */
#include "cloud/cloud_account.h"

#include "cloud_fake.h"
#include "core/clock.h"
#include "core/errors/velstrom_error.h"
#include "core/http_client.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace velstrom;
using namespace velstrom::testing;
namespace fake = velstrom::testing::cloud;

namespace {

// expiresIn is a string holding seconds, as the service sends it: "3600" gives the ID token 60
// minutes from the sign-in. The clock steps in the renewal tests are counted from that.
QJsonObject signInAnswer(const QString &idToken, const QString &refreshToken, const QString &uid = QStringLiteral("u1"))
{
    return {{QStringLiteral("idToken"), idToken}, {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("expiresIn"), QStringLiteral("3600")}, {QStringLiteral("localId"), uid},
        {QStringLiteral("email"), QStringLiteral("ada@example.com")}};
}

QJsonObject lookupAnswer(const QString &uid = QStringLiteral("u1"))
{
    return {{QStringLiteral("users"),
        QJsonArray {
            QJsonObject {{QStringLiteral("localId"), uid}, {QStringLiteral("email"), QStringLiteral("ada@example.com")},
                {QStringLiteral("displayName"), QStringLiteral("Ada")},
                {QStringLiteral("photoUrl"), QStringLiteral("http://127.0.0.1/ada.png")}}}}};
}

// The token endpoint names its fields in snake_case (id_token, expires_in) where the sign-in
// answers use camelCase (idToken, expiresIn), so the two kinds of answer need separate helpers.
QJsonObject refreshAnswer(const QString &idToken, const QString &refreshToken)
{
    return {{QStringLiteral("id_token"), idToken}, {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("expires_in"), QStringLiteral("3600")},
        {QStringLiteral("token_type"), QStringLiteral("Bearer")}, {QStringLiteral("user_id"), QStringLiteral("u1")}};
}

// The account comes last, so it is destroyed before the http client, secrets and clock it was
// given pointers to. Because the secret store belongs to the fixture and not to the account, a
// second account from makeAccount() finds what the first one stored; the restart tests depend on
// this.
struct Fixture {
    FakeHttpServer server;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    MemorySecretStore secrets;
    ManualClock clock;
    std::unique_ptr<CloudAccount> account;

    Fixture()
    {
        if (!server.listen())
            qFatal("no loopback port");
        // Registered for every test, since a sign-in fetches the profile with a lookup before it
        // is complete.
        server.on("POST", fake::accounts(QStringLiteral("lookup")), FakeHttpServer::Reply::json(200, lookupAnswer()));
        account = makeAccount();
    }

    std::unique_ptr<CloudAccount> makeAccount()
    {
        return std::make_unique<CloudAccount>(&http, CloudEndpoints(fake::options(server.baseUrl())), &secrets, &clock);
    }

    // Leaves the account signed in with id-1 and rt-1, where id-1 lasts 60 minutes from the
    // clock's present reading. A failure is thrown out of runTask, so a test does not go on with a
    // half-made session.
    void signIn()
    {
        server.on("POST", fake::accounts(QStringLiteral("signInWithPassword")),
            FakeHttpServer::Reply::json(200, signInAnswer(QStringLiteral("id-1"), QStringLiteral("rt-1"))));
        runTask(account->signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("secret1")));
    }

    // Gives an empty object both for a missing entry and for text that is not a JSON object. Tests
    // that must know the entry is gone ask secrets.contains() instead.
    QJsonObject storedSession()
    {
        const std::optional<QString> stored = runTask(secrets.read(CloudAccount::sessionSecretKey));
        return stored ? QJsonDocument::fromJson(stored->toUtf8()).object() : QJsonObject();
    }

    // Turns the outcome into a string that QCOMPARE can check: the code of the AuthException, or
    // "<no failure>" if the task succeeds, which then shows up in the failure output. Other
    // exception types are not caught and end the test.
    QString expectFailure(QCoro::Task<AuthUser> task)
    {
        try {
            runTask(std::move(task));
        } catch (const AuthException &error) {
            return error.code();
        }
        return QStringLiteral("<no failure>");
    }
};

// Searches from the newest request back, so a repeated call gives its latest version. The target
// must match in full, query included. If nothing matches, an empty Request is returned, and the
// comparisons then fail on empty values.
FakeHttpServer::Request lastRequest(const FakeHttpServer &server, const QString &target)
{
    const auto requests = server.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        if (it->target == target)
            return *it;
    }
    return {};
}

} // namespace

class TestCloudAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signUpSignsInAndKeepsTheSession()
    {
        Fixture f;
        f.server.on("POST", fake::accounts(QStringLiteral("signUp")),
            FakeHttpServer::Reply::json(200, signInAnswer(QStringLiteral("id-1"), QStringLiteral("rt-1"))));
        // Created before the sign-up, so it covers the whole sequence. Sign-up and lookup are two
        // requests, yet listeners must be told only once.
        QSignalSpy changed(f.account.get(), &CloudAccount::authStateChanged);

        const AuthUser user = runTask(f.account->signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret1")));

        const auto request = lastRequest(f.server, fake::accounts(QStringLiteral("signUp")));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.json().value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.com"));
        QCOMPARE(request.json().value(QStringLiteral("password")).toString(), QStringLiteral("secret1"));
        QCOMPARE(request.json().value(QStringLiteral("returnSecureToken")), QJsonValue(true));
        // The profile comes from the lookup made with the new ID token.
        QCOMPARE(lastRequest(f.server, fake::accounts(QStringLiteral("lookup")))
                     .json()
                     .value(QStringLiteral("idToken"))
                     .toString(),
            QStringLiteral("id-1"));
        QCOMPARE(user.uid, QStringLiteral("u1"));
        // The sign-up answer holds no display name, so "Ada" can only have come from the lookup.
        QCOMPARE(user.displayName, QStringLiteral("Ada"));
        QVERIFY(f.account->signedIn());
        QVERIFY(f.account->authStateKnown());
        QCOMPARE(f.account->photoUrl(), QStringLiteral("http://127.0.0.1/ada.png"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.storedSession().value(QStringLiteral("refreshToken")).toString(), QStringLiteral("rt-1"));
        // id-1 is fresh, so it is handed out from memory; the next line confirms that the token
        // endpoint was not asked.
        QCOMPARE(runTask(f.account->getIdToken()), QStringLiteral("id-1"));
        QCOMPARE(f.server.count(fake::token()), 0);
    }

    // Each row pairs an answer of the service with the client code and message it must become.
    // Where the service sends a bare code, that code is also the message.
    void serviceErrorsBecomeClientCodes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The inner errors entry has the message "x", so reading the text from there instead of
        // from error.message would fail the rows.
        auto error = [](const char *message) {
            return QByteArray("{\"error\":{\"code\":400,\"message\":\"") + message
                + "\",\"errors\":[{\"message\":\"x\",\"domain\":\"global\",\"reason\":\"invalid\"}]}}";
        };
        QTest::newRow("wrong password") << 400 << error("INVALID_PASSWORD") << "wrong-password"
                                        << "INVALID_PASSWORD";
        // With e-mail enumeration protection on, the service does not say whether the address or
        // the password was wrong, so this gets a code of its own instead of wrong-password or
        // user-not-found.
        QTest::newRow("enumeration protection") << 400 << error("INVALID_LOGIN_CREDENTIALS") << "invalid-credential"
                                                << "INVALID_LOGIN_CREDENTIALS";
        QTest::newRow("no such e-mail") << 400 << error("EMAIL_NOT_FOUND") << "user-not-found"
                                        << "EMAIL_NOT_FOUND";
        QTest::newRow("taken") << 400 << error("EMAIL_EXISTS") << "email-already-in-use"
                               << "EMAIL_EXISTS";
        QTest::newRow("bad e-mail") << 400 << error("INVALID_EMAIL") << "invalid-email"
                                    << "INVALID_EMAIL";
        // The text before " : " selects the client code and the text after it becomes the message,
        // so the user sees the reason and not the service's constant.
        QTest::newRow("weak with detail")
            << 400 << error("WEAK_PASSWORD : Password should be at least 6 characters") << "weak-password"
            << "Password should be at least 6 characters";
        QTest::newRow("throttled") << 400 << error("TOO_MANY_ATTEMPTS_TRY_LATER") << "too-many-requests"
                                   << "TOO_MANY_ATTEMPTS_TRY_LATER";
        QTest::newRow("disabled") << 400 << error("USER_DISABLED") << "user-disabled"
                                  << "USER_DISABLED";
        QTest::newRow("method off") << 400 << error("OPERATION_NOT_ALLOWED") << "operation-not-allowed"
                                    << "OPERATION_NOT_ALLOWED";
        QTest::newRow("password login off") << 400 << error("PASSWORD_LOGIN_DISABLED") << "operation-not-allowed"
                                            << "PASSWORD_LOGIN_DISABLED";
        QTest::newRow("stale login") << 400 << error("CREDENTIAL_TOO_OLD_LOGIN_AGAIN") << "requires-recent-login"
                                     << "CREDENTIAL_TOO_OLD_LOGIN_AGAIN";
        // A code without a mapping of its own is put in lower case with hyphens for underscores:
        // SOMETHING_NEW becomes something-new.
        QTest::newRow("unknown code, generic rule") << 400 << error("SOMETHING_NEW") << "something-new"
                                                    << "SOMETHING_NEW";
        // This body is not JSON, so there is no service code to map. The message then carries the
        // HTTP status, the one useful fact left.
        QTest::newRow("gateway page") << 502 << QByteArray("<html>Bad gateway</html>") << "internal-error"
                                      << "Unexpected answer from the account service (HTTP 502)";
    }

    void serviceErrorsBecomeClientCodes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        Fixture f;
        f.server.on("POST", fake::accounts(QStringLiteral("signInWithPassword")),
            FakeHttpServer::Reply::text(status, body, "application/json"));
        try {
            runTask(f.account->signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("nope123")));
            QFAIL("sign-in succeeded");
        } catch (const AuthException &error) {
            QCOMPARE(error.code(), code);
            QCOMPARE(error.message(), message);
            // Screens classify it as an account failure, not as plain text.
            QVERIFY(VelstromError::fromAny(std::current_exception()).code().startsWith(QStringLiteral("VL-AUTH-")));
        }
        // A failed sign-in must leave no trace, neither in memory nor in the secret store, or the
        // next start could restore a session that never existed.
        QVERIFY(!f.account->signedIn());
        QVERIFY(f.storedSession().isEmpty());
    }

    void unreachableServiceIsANetworkFailure()
    {
        Fixture f;
        // The endpoints are fixed when an account is built, so this test needs its own account
        // whose origin refuses connections. With no answer at all there is no service code to map,
        // and the failure gets the client's network code.
        CloudAccount account(
            &f.http, CloudEndpoints(fake::options(FakeHttpServer::refusingUrl())), &f.secrets, &f.clock);
        QCOMPARE(f.expectFailure(account.signInWithPassword(QStringLiteral("a@b.co"), QStringLiteral("secret1"))),
            QStringLiteral("network-request-failed"));
    }

    void secondFactorChallengeAndFinalize()
    {
        Fixture f;
        // An answer with mfaPendingCredential and no idToken means the password was right but a
        // second factor is due. The two entries differ by the field they carry, phoneInfo or
        // totpInfo. As totpInfo is an empty object here, its presence has to count, not its
        // content.
        f.server.on("POST", fake::accounts(QStringLiteral("signInWithPassword")),
            fake::jsonText(200,
                "{\"mfaPendingCredential\":\"pending-1\",\"mfaInfo\":[{\"mfaEnrollmentId\":\"e-phone\",\"displayName\":"
                "\"Phone\",\"phoneInfo\":\"+15555550100\"},{\"mfaEnrollmentId\":\"e-totp\",\"displayName\":"
                "\"Authenticator\",\"totpInfo\":{},\"enrolledAt\":\"2024-01-02T03:04:05.123456Z\"}]}"));
        std::optional<MultiFactorResolver> resolver;
        try {
            runTask(f.account->signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("secret1")));
            QFAIL("a second factor was expected");
        } catch (const AuthException &error) {
            QCOMPARE(error.code(), QStringLiteral("multi-factor-auth-required"));
            // The resolver is copied out because the exception ends with this block, while the
            // second step needs the pending credential and the hints afterwards.
            resolver = error.resolver();
        }
        QVERIFY(resolver);
        QVERIFY(!f.account->signedIn());
        QCOMPARE(resolver->pendingCredential, QStringLiteral("pending-1"));
        // Two factors are enrolled, and the filter must leave only the authenticator app.
        const QList<MultiFactorHint> totp = resolver->hintsFor(QStringLiteral("totp"));
        QCOMPARE(totp.size(), 1);
        QCOMPARE(totp.first().uid, QStringLiteral("e-totp"));
        QCOMPARE(totp.first().displayName, QStringLiteral("Authenticator"));
        // The service sends microseconds, but QTime holds milliseconds, so .123456 is expected as
        // 123.
        QCOMPARE(totp.first().enrollmentTime, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 123), Qt::UTC));

        // The finalize answer carries only tokens; the user comes from the lookup.
        f.server.on("POST", fake::mfaFinalize(),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("idToken"), QStringLiteral("id-mfa")},
                    {QStringLiteral("refreshToken"), QStringLiteral("rt-mfa")}}));
        const AuthUser user
            = runTask(f.account->resolveTotpSignIn(*resolver, totp.first().uid, QStringLiteral("123456")));

        // Both halves of the challenge must go back: the pending credential ties the code to the
        // password step, and the enrollment ID says which factor made the code.
        const QJsonObject sent = lastRequest(f.server, fake::mfaFinalize()).json();
        QCOMPARE(sent.value(QStringLiteral("mfaPendingCredential")).toString(), QStringLiteral("pending-1"));
        QCOMPARE(sent.value(QStringLiteral("mfaEnrollmentId")).toString(), QStringLiteral("e-totp"));
        QCOMPARE(sent.value(QStringLiteral("totpVerificationInfo"))
                     .toObject()
                     .value(QStringLiteral("verificationCode"))
                     .toString(),
            QStringLiteral("123456"));
        QCOMPARE(user.uid, QStringLiteral("u1"));
        QVERIFY(f.account->signedIn());
        // The finalize answer had no expiresIn, yet its token must be usable at once; this test
        // registers no token route for a renewal.
        QCOMPARE(runTask(f.account->getIdToken()), QStringLiteral("id-mfa"));
        QCOMPARE(f.storedSession().value(QStringLiteral("refreshToken")).toString(), QStringLiteral("rt-mfa"));
    }

    void wrongSecondFactorCodeKeepsSignedOut()
    {
        Fixture f;
        f.server.on("POST", fake::mfaFinalize(), fake::authError(QStringLiteral("INVALID_CODE")));
        // Built by hand with no hints: the pending credential and the enrollment ID passed below
        // are enough to finalize.
        MultiFactorResolver resolver {QStringLiteral("pending-1"), {}};
        QCOMPARE(
            f.expectFailure(f.account->resolveTotpSignIn(resolver, QStringLiteral("e-totp"), QStringLiteral("000000"))),
            QStringLiteral("invalid-verification-code"));
        QVERIFY(!f.account->signedIn());
    }

    void tokenIsRenewedOnlyNearExpiry()
    {
        Fixture f;
        f.signIn();
        f.server.on("POST", fake::token(),
            FakeHttpServer::Reply::json(200, refreshAnswer(QStringLiteral("id-2"), QStringLiteral("rt-2"))));

        f.clock.advance(54 * 60 * 1000); // 6 minutes left
        // With 6 minutes left the token is still used as it is, and with 4 left it is renewed, so
        // the renewal margin lies between those two values.
        QCOMPARE(runTask(f.account->getIdToken()), QStringLiteral("id-1"));
        QCOMPARE(f.server.count(fake::token()), 0);

        f.clock.advance(2 * 60 * 1000); // 4 minutes left
        QCOMPARE(runTask(f.account->getIdToken()), QStringLiteral("id-2"));
        QCOMPARE(f.server.count(fake::token()), 1);
        const auto request = lastRequest(f.server, fake::token());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The token endpoint takes a form body, unlike the JSON of the account calls, so the
        // fields are read back with QUrlQuery.
        const QUrlQuery form(QString::fromUtf8(request.body));
        QCOMPARE(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
        QCOMPARE(form.queryItemValue(QStringLiteral("refresh_token")), QStringLiteral("rt-1"));
        // A rotated refresh token replaces the stored one.
        QCOMPARE(f.storedSession().value(QStringLiteral("refreshToken")).toString(), QStringLiteral("rt-2"));

        // The renewed token counts from the renewal.
        f.clock.advance(30 * 60 * 1000);
        // This is 86 minutes after the sign-in but only 30 after the renewal. Had the expiry not
        // been reset, the token would count as expired and be fetched again.
        QCOMPARE(runTask(f.account->getIdToken()), QStringLiteral("id-2"));
        // Passing true renews even though 30 minutes remain. The server answers id-2 again, so the
        // token looks unchanged and only the count, going from 1 to 2, shows the renewal.
        QCOMPARE(runTask(f.account->getIdToken(true)), QStringLiteral("id-2"));
        QCOMPARE(f.server.count(fake::token()), 2);
    }

    void concurrentCallersShareOneRefresh()
    {
        Fixture f;
        f.signIn();
        auto reply = FakeHttpServer::Reply::json(200, refreshAnswer(QStringLiteral("id-2"), QStringLiteral("rt-2")));
        // Keeps the first renewal open for 100 ms, so the second caller arrives while it is still
        // running.
        reply.delayMs = 100;
        f.server.on("POST", fake::token(), reply);
        // One minute is left, which is inside the renewal margin, so both callers need a new
        // token.
        f.clock.advance(59 * 60 * 1000);

        std::optional<QString> first;
        std::optional<QString> second;
        // The lambdas outlive their coroutines: a coroutine reaches its
        // captures through the lambda object.
        const auto askFirst = [&]() -> QCoro::Task<> { first = co_await f.account->idToken(); };
        const auto askSecond = [&]() -> QCoro::Task<> { second = co_await f.account->idToken(); };
        // A QCoro task starts running when it is created, so both requests for a token are made
        // before the event loop can deliver the answer to the first.
        auto a = askFirst();
        auto b = askSecond();
        QTRY_VERIFY(first && second);
        QCOMPARE(*first, QStringLiteral("id-2"));
        QCOMPARE(*second, QStringLiteral("id-2"));
        QCOMPARE(f.server.count(fake::token()), 1);
    }

    void refusedRefreshEndsTheSession_data()
    {
        QTest::addColumn<QString>("serverCode");
        QTest::addColumn<QString>("code");
        QTest::newRow("expired") << "TOKEN_EXPIRED"
                                 << "user-token-expired";
        QTest::newRow("disabled") << "USER_DISABLED"
                                  << "user-disabled";
        // For a signed-in user a deleted account is reported as an expired token, not as
        // user-not-found: the session is over, and no address was mistyped.
        QTest::newRow("deleted") << "USER_NOT_FOUND"
                                 << "user-token-expired";
        // This is the form the generic rule gives, lower case with hyphens.
        QTest::newRow("garbage token") << "INVALID_REFRESH_TOKEN"
                                       << "invalid-refresh-token";
    }

    void refusedRefreshEndsTheSession()
    {
        QFETCH(QString, serverCode);
        QFETCH(QString, code);
        Fixture f;
        f.signIn();
        f.server.on("POST", fake::token(), fake::authError(serverCode));
        // At 60 minutes the old token has run out, so it cannot stand in for the refused renewal.
        f.clock.advance(60 * 60 * 1000);
        // Created after the sign-in, so the one signal counted below is the change to signed out.
        QSignalSpy changed(f.account.get(), &CloudAccount::authStateChanged);

        try {
            runTask(f.account->getIdToken());
            QFAIL("refresh succeeded");
        } catch (const AuthException &error) {
            QCOMPARE(error.code(), code);
        }
        QVERIFY(!f.account->signedIn());
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.storedSession().isEmpty());
        // Once signed out, idToken() gives an empty value instead of throwing, so callers can
        // treat it as having no user.
        QCOMPARE(runTask(f.account->idToken()), std::optional<QString>());
    }

    void offlineRefreshKeepsTheSession()
    {
        Fixture f;
        f.signIn();
        // A dropped connection says nothing about the refresh token, unlike a refusal by the
        // service, so the session must not be ended over it.
        f.server.on("POST", fake::token(), [](const FakeHttpServer::Request &) {
            FakeHttpServer::Reply reply;
            reply.dropConnection = true;
            return reply;
        });
        f.clock.advance(57 * 60 * 1000); // due for renewal, not yet expired
        // With 3 minutes left a renewal is tried and fails, but id-1 is still valid and is handed
        // out instead of an error.
        QCOMPARE(runTask(f.account->idToken()), std::optional<QString>(QStringLiteral("id-1")));
        f.clock.advance(5 * 60 * 1000); // expired
        // At 62 minutes id-1 has expired and there is nothing to hand out. The account stays
        // signed in and keeps rt-1, so a renewal can succeed once the network is back.
        QCOMPARE(runTask(f.account->idToken()), std::optional<QString>());
        QVERIFY(f.account->signedIn());
        QCOMPARE(f.storedSession().value(QStringLiteral("refreshToken")).toString(), QStringLiteral("rt-1"));
    }

    void restartKeepsTheSession()
    {
        Fixture f;
        f.signIn();
        // The first account is gone before the second is built, so the session can only come from
        // the secret store.
        f.account.reset();
        f.server.on("POST", fake::token(),
            FakeHttpServer::Reply::json(200, refreshAnswer(QStringLiteral("id-2"), QStringLiteral("rt-1"))));

        auto restarted = f.makeAccount();
        // Until restoreSession() has run, the state is unknown, which is different from signed
        // out: a screen can wait instead of briefly showing the sign-in page.
        QVERIFY(!restarted->authStateKnown());
        QSignalSpy changed(restarted.get(), &CloudAccount::authStateChanged);
        runTask(restarted->restoreSession());
        QVERIFY(restarted->authStateKnown());
        QVERIFY(restarted->signedIn());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(restarted->uid(), QStringLiteral("u1"));
        QCOMPARE(restarted->displayName(), QStringLiteral("Ada"));
        QCOMPARE(f.server.count(fake::token()), 0); // no network until a token is wanted
        // The clock has not moved, yet id-1 is not returned: the restored account starts from the
        // refresh token and fetches a new ID token when first asked.
        QCOMPARE(runTask(restarted->getIdToken()), QStringLiteral("id-2"));
        QCOMPARE(f.server.count(fake::token()), 1);
    }

    void unreadableStoredSessionStartsSignedOut()
    {
        Fixture f;
        runTask(f.secrets.write(CloudAccount::sessionSecretKey, QStringLiteral("{not json")));
        runTask(f.account->restoreSession());
        // A damaged entry must not raise an error at startup. It counts as no session, and the
        // state still becomes known, so nothing is left waiting.
        QVERIFY(f.account->authStateKnown());
        QVERIFY(!f.account->signedIn());
        // The entry is removed as well, so the next start does not meet the same damaged text.
        QVERIFY(!f.secrets.contains(CloudAccount::sessionSecretKey));
    }

    void signOutForgetsTheStoredSession()
    {
        Fixture f;
        f.signIn();
        QSignalSpy changed(f.account.get(), &CloudAccount::authStateChanged);
        runTask(f.account->signOut());
        QVERIFY(!f.account->signedIn());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!f.secrets.contains(CloudAccount::sessionSecretKey));
        QCOMPARE(runTask(f.account->idToken()), std::optional<QString>());
        // A new account over the same store shows that signing out also lasts across a restart,
        // not just in the memory of the first account.
        auto restarted = f.makeAccount();
        runTask(restarted->restoreSession());
        QVERIFY(!restarted->signedIn());
    }

    void customTokenAndProviderSignIn()
    {
        Fixture f;
        // The answer has no localId, so the u1 expected below has to come from the lookup.
        f.server.on("POST", fake::accounts(QStringLiteral("signInWithCustomToken")),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("idToken"), QStringLiteral("id-c")},
                    {QStringLiteral("refreshToken"), QStringLiteral("rt-c")},
                    {QStringLiteral("expiresIn"), QStringLiteral("3600")}}));
        QCOMPARE(runTask(f.account->signInWithCustomToken(QStringLiteral("custom-jwt"))).uid, QStringLiteral("u1"));
        const QJsonObject custom
            = lastRequest(f.server, fake::accounts(QStringLiteral("signInWithCustomToken"))).json();
        QCOMPARE(custom.value(QStringLiteral("token")).toString(), QStringLiteral("custom-jwt"));
        QCOMPARE(custom.value(QStringLiteral("returnSecureToken")), QJsonValue(true));

        // The account is still signed in from the custom token. The new sign-in must replace that
        // session, which the final check for id-g confirms.
        f.server.on("POST", fake::accounts(QStringLiteral("signInWithIdp")),
            FakeHttpServer::Reply::json(200, signInAnswer(QStringLiteral("id-g"), QStringLiteral("rt-g"))));
        runTask(f.account->signInWithIdp(QStringLiteral("google.com"), QStringLiteral("google.id.token")));
        const QJsonObject idp = lastRequest(f.server, fake::accounts(QStringLiteral("signInWithIdp"))).json();
        // The provider's token travels as a form-encoded string inside a JSON field. The whole
        // string is compared, so the order of its two parts counts here.
        QCOMPARE(idp.value(QStringLiteral("postBody")).toString(),
            QStringLiteral("id_token=google.id.token&providerId=google.com"));
        QCOMPARE(idp.value(QStringLiteral("requestUri")).toString(), QStringLiteral("http://localhost"));
        QCOMPARE(idp.value(QStringLiteral("returnIdpCredential")), QJsonValue(true));
        QCOMPARE(runTask(f.account->getIdToken()), QStringLiteral("id-g"));
    }

    void profileUpdateAndDeletion()
    {
        Fixture f;
        f.signIn();
        f.server.on("POST", fake::accounts(QStringLiteral("update")),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("localId"), QStringLiteral("u1")},
                    {QStringLiteral("displayName"), QStringLiteral("Grace")}}));
        QSignalSpy changed(f.account.get(), &CloudAccount::authStateChanged);
        // An empty photo URL means that the photo is to be removed. The service expects this as
        // PHOTO_URL in deleteAttribute, so no photoUrl field may be sent beside it.
        runTask(f.account->updateProfile(QStringLiteral("Grace"), QString()));
        const QJsonObject update = lastRequest(f.server, fake::accounts(QStringLiteral("update"))).json();
        QCOMPARE(update.value(QStringLiteral("idToken")).toString(), QStringLiteral("id-1"));
        QCOMPARE(update.value(QStringLiteral("displayName")).toString(), QStringLiteral("Grace"));
        QCOMPARE(update.value(QStringLiteral("deleteAttribute")).toArray(), QJsonArray {QStringLiteral("PHOTO_URL")});
        QVERIFY(!update.contains(QStringLiteral("photoUrl")));
        QCOMPARE(f.account->displayName(), QStringLiteral("Grace"));
        QCOMPARE(f.account->photoUrl(), QString());
        QCOMPARE(changed.count(), 1);
        // The stored copy must follow the change, or a restart would bring back the old name.
        QCOMPARE(f.storedSession().value(QStringLiteral("displayName")).toString(), QStringLiteral("Grace"));

        f.server.on("POST", fake::accounts(QStringLiteral("delete")), FakeHttpServer::Reply::json(200, {}));
        runTask(f.account->deleteAccount());
        QCOMPARE(lastRequest(f.server, fake::accounts(QStringLiteral("delete")))
                     .json()
                     .value(QStringLiteral("idToken"))
                     .toString(),
            QStringLiteral("id-1"));
        // After the service confirms the deletion, the local session goes too, as its tokens
        // belong to an account that no longer exists.
        QVERIFY(!f.account->signedIn());
        QVERIFY(!f.secrets.contains(CloudAccount::sessionSecretKey));
    }

    void deletionNeedingRecentLoginKeepsTheAccount()
    {
        Fixture f;
        f.signIn();
        f.server.on("POST", fake::accounts(QStringLiteral("delete")),
            fake::authError(QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN")));
        try {
            runTask(f.account->deleteAccount());
            QFAIL("deleted");
        } catch (const AuthException &error) {
            QCOMPARE(error.code(), QStringLiteral("requires-recent-login"));
        }
        // The service wants a newer login and does not reject the session, so unlike a refused
        // renewal this must leave the user signed in, able to log in again and retry.
        QVERIFY(f.account->signedIn());
    }

    void aTokenRefusedAsExpiredIsRenewedOnce()
    {
        Fixture f;
        f.signIn();
        f.server.on("POST", fake::token(),
            FakeHttpServer::Reply::json(200, refreshAnswer(QStringLiteral("id-2"), QStringLiteral("rt-2"))));
        // The handler captures this by reference, so assigning a new value later changes what the
        // server accepts without registering the route again.
        QString accepted = QStringLiteral("id-2");
        f.server.on("POST", fake::accounts(QStringLiteral("update")), [&](const FakeHttpServer::Request &request) {
            if (request.json().value(QStringLiteral("idToken")).toString() != accepted)
                return fake::authError(QStringLiteral("INVALID_ID_TOKEN"));
            return FakeHttpServer::Reply::json(200, {{QStringLiteral("localId"), QStringLiteral("u1")}});
        });
        runTask(f.account->updateProfile(QStringLiteral("Grace"), std::nullopt));
        // The clock has not moved, so the refusal alone causes the renewal: id-1 is refused, one
        // renewal gives id-2, and the repeated update passes. That makes two updates and one token
        // request.
        QCOMPARE(f.server.count(fake::accounts(QStringLiteral("update"))), 2);
        QCOMPARE(f.server.count(fake::token()), 1);
        // The update answer holds only localId, so the new name has to be taken from what was
        // sent.
        QCOMPARE(f.account->displayName(), QStringLiteral("Grace"));

        // A renewed token refused as well: reported, not renewed again and again.
        accepted = QStringLiteral("never");
        // The counts below start from zero again: an update with id-2, one renewal and a second
        // refused update. A third attempt would mean that the renewal loops.
        f.server.clearRequests();
        QCOMPARE(f.expectFailure(f.account->updateProfile(QStringLiteral("Ada"), std::nullopt)),
            QStringLiteral("invalid-user-token"));
        QCOMPARE(f.server.count(fake::accounts(QStringLiteral("update"))), 2);
        QCOMPARE(f.server.count(fake::token()), 1);
    }
};

QTEST_GUILESS_MAIN(TestCloudAccount)
#include "test_cloud_account.moc"
