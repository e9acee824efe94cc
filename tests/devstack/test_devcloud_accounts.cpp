/*
 * Drives a local dev cloud server over HTTP and checks its account endpoints: sign-up, sign-in,
 * token refresh, TOTP second factor, profile edits and deletion, plus the refusal of bad tokens.
 * One server process is started in initTestCase and, apart from the token lifetime test, which
 * starts its own, shared by the tests that follow. Accounts therefore pile up across tests, so
 * each test works with its own email addresses or uids. Qt Test calls the private slots in
 * declaration order, and a slot ending in _data supplies the rows for the slot it is named after.
 */
#include "devcloud_test_api.h"

#include "fixtures/dev_cloud_process.h"
#include "jwt.h"
#include "totp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using velstrom::devcloud::jwt::sign;

namespace {
// Base32 text used on both sides of the TOTP test: it is enrolled with the server and decoded
// locally to compute matching codes, so both must use the same value.
const QString kTotpSecret = QStringLiteral("JBDUJ6KNLOQU7WGFHDTLU1RE");

// Walks error.message in the reply. A missing step yields an empty object or string in Qt's JSON
// classes, so a successful reply gives "" and a comparison with an expected message fails cleanly
// instead of crashing.
QString errorMessage(const HttpResponse &response)
{
    return DevCloudApi::json(response)
        .value(QStringLiteral("error"))
        .toObject()
        .value(QStringLiteral("message"))
        .toString();
}
} // namespace

// Each test slot works through m_api against the server held in m_cloud. The two private helpers
// let a test build tokens that carry a genuine signature but chosen claims.
class TestDevCloudAccounts : public QObject {
    Q_OBJECT

private:
    // Reads the server's own key from its data directory, so a token signed with it differs from a
    // genuine one only in its claims. The file holds hex text, and trimming drops a trailing
    // newline before decoding. The server must already be running, as dataDir() belongs to that
    // process.
    QByteArray signingKey() const
    {
        QFile file(QDir(m_cloud.dataDir()).filePath(QStringLiteral("signing.key")));
        file.open(QIODevice::ReadOnly);
        return QByteArray::fromHex(file.readAll().trimmed());
    }

    // A token with the given claims changed, signed with `key`.
    QString tokenWith(const QString &validToken, const QJsonObject &changes, const QByteArray &key) const
    {
        // Starts from the claims of a real token, so whatever is not listed in the changes stays
        // as the server issued it. An empty change set re-signs the same claims, which isolates
        // the effect of the key.
        QJsonObject claims = DevCloudApi::tokenClaims(validToken);
        // insert() overwrites an existing claim of the same name and adds one that is absent, so a
        // caller can replace exp or aud without removing it first.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            claims.insert(it.key(), it.value());
        return QString::fromLatin1(sign(claims, key));
    }

    // Lives as long as the test object, so the data directory and its accounts carry over from one
    // test to the next.
    DevCloudProcess m_cloud;
    // Has no usable origin until initTestCase sets it, and needs it set again whenever the server
    // is restarted.
    DevCloudApi m_api;

private Q_SLOTS:
    // Qt Test runs this before the other slots and skips them if it fails, so a server that cannot
    // start is reported once, with its error output, rather than as a failure in each test.
    void initTestCase()
    {
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        // The origin is asked for only after start() has succeeded, because it belongs to the
        // running process.
        m_api.setOrigin(m_cloud.origin());
    }

    void signUpThenSignInGivesTheSameAccount()
    {
        // The address is sent in mixed case on purpose: the reply must hold it in lower case, and
        // the later sign-in with the lower-case form must reach the same account.
        const HttpResponse signUp = m_api.auth(QStringLiteral("accounts:signUp"),
            {{QStringLiteral("email"), QStringLiteral("Ada@Example.com")},
                {QStringLiteral("password"), QStringLiteral("lovelace1")},
                {QStringLiteral("returnSecureToken"), true}});
        QCOMPARE(signUp.status, 200);
        const QJsonObject created = DevCloudApi::json(signUp);
        QCOMPARE(created.value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.com"));
        // The lifetime travels as a JSON string, not a number, hence toString() here. The same
        // 3600 seconds must show up below as the difference between the exp and iat claims.
        QCOMPARE(created.value(QStringLiteral("expiresIn")).toString(), QStringLiteral("3600"));
        QVERIFY(!created.value(QStringLiteral("refreshToken")).toString().isEmpty());
        const QJsonObject claims = DevCloudApi::tokenClaims(created.value(QStringLiteral("idToken")).toString());
        // The uid appears in three places that must agree: localId in the reply, and both sub and
        // user_id in the token.
        QCOMPARE(claims.value(QStringLiteral("sub")).toString(), created.value(QStringLiteral("localId")).toString());
        QCOMPARE(
            claims.value(QStringLiteral("user_id")).toString(), created.value(QStringLiteral("localId")).toString());
        QCOMPARE(claims.value(QStringLiteral("aud")).toString(), QStringLiteral("velstrom-dev"));
        // The issuer ends in the project id, so it has to change together with the aud value
        // checked above.
        QCOMPARE(claims.value(QStringLiteral("iss")).toString(),
            QStringLiteral("https://securetoken.google.com/velstrom-dev"));
        QCOMPARE(
            claims.value(QStringLiteral("exp")).toInteger() - claims.value(QStringLiteral("iat")).toInteger(), 3600);

        const HttpResponse signIn = m_api.auth(QStringLiteral("accounts:signInWithPassword"),
            {{QStringLiteral("email"), QStringLiteral("ada@example.com")},
                {QStringLiteral("password"), QStringLiteral("lovelace1")},
                {QStringLiteral("returnSecureToken"), true}});
        QCOMPARE(signIn.status, 200);
        QCOMPARE(DevCloudApi::json(signIn).value(QStringLiteral("localId")), created.value(QStringLiteral("localId")));
        QCOMPARE(DevCloudApi::json(signIn).value(QStringLiteral("registered")).toBool(), true);

        // Uses the token from the sign-in, not the one from the sign-up, which proves that the
        // second token works as well and resolves to the first account.
        const HttpResponse lookup = m_api.auth(QStringLiteral("accounts:lookup"),
            {{QStringLiteral("idToken"), DevCloudApi::json(signIn).value(QStringLiteral("idToken"))}});
        QCOMPARE(lookup.status, 200);
        const QJsonObject user = DevCloudApi::json(lookup).value(QStringLiteral("users")).toArray().first().toObject();
        QCOMPARE(user.value(QStringLiteral("localId")), created.value(QStringLiteral("localId")));
        QCOMPARE(user.value(QStringLiteral("providerUserInfo"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("providerId"))
                     .toString(),
            QStringLiteral("password"));
    }

    void authErrorsUseTheServiceBodies_data()
    {
        // The columns are filled by position, so their order and types must match the << chains
        // below. Plain string literals are stored as QString, which is what QFETCH asks for.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("message");
        const auto creds = [](const QString &email, const QString &password) {
            return QJsonObject {{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
                {QStringLiteral("returnSecureToken"), true}};
        };
        // Collides with the account that the test body creates before it sends the request. The
        // password is long enough, so the address is the only reason for refusal.
        QTest::newRow("email taken") << "accounts:signUp"
                                     << creds(QStringLiteral("taken@example.com"), QStringLiteral("whatever1"))
                                     << "EMAIL_EXISTS";
        // Five characters, one short of the minimum of six named in the message. The address is
        // otherwise unused, so EMAIL_EXISTS cannot be the answer.
        QTest::newRow("weak password") << "accounts:signUp"
                                       << creds(QStringLiteral("weak@example.com"), QStringLiteral("12345"))
                                       << "WEAK_PASSWORD : Password should be at least 6 characters";
        QTest::newRow("invalid email") << "accounts:signUp"
                                       << creds(QStringLiteral("not-an-email"), QStringLiteral("whatever1"))
                                       << "INVALID_EMAIL";
        // The same account as in the first row, but with a password other than the "whatever1" it
        // was created with.
        QTest::newRow("wrong password") << "accounts:signInWithPassword"
                                        << creds(QStringLiteral("taken@example.com"), QStringLiteral("wrong-one"))
                                        << "INVALID_PASSWORD";
        QTest::newRow("unknown email") << "accounts:signInWithPassword"
                                       << creds(QStringLiteral("nobody@example.com"), QStringLiteral("whatever1"))
                                       << "EMAIL_NOT_FOUND";
        // The password is the right one, so only the disabled state set by the test body can cause
        // the refusal.
        QTest::newRow("disabled") << "accounts:signInWithPassword"
                                  << creds(QStringLiteral("disabled@example.com"), QStringLiteral("whatever1"))
                                  << "USER_DISABLED";
        // Has the three dot-separated parts of a JWT but no valid content, so the request gets
        // past a mere check for a missing field.
        QTest::newRow("garbage id token")
            << "accounts:lookup" << QJsonObject {{QStringLiteral("idToken"), QStringLiteral("abc.def.ghi")}}
            << "INVALID_ID_TOKEN";
        QTest::newRow("malformed custom token")
            << "accounts:signInWithCustomToken" << QJsonObject {{QStringLiteral("token"), QStringLiteral("x.y.z")}}
            << "INVALID_CUSTOM_TOKEN : The custom token format is incorrect. Please check the documentation.";
    }

    // Runs once per data row against the same server, so the two fixture accounts are requested
    // again for each row. The setup has to cope with accounts that exist from an earlier row.
    void authErrorsUseTheServiceBodies()
    {
        QFETCH(QString, op);
        QFETCH(QJsonObject, body);
        QFETCH(QString, message);
        if (m_api.createUser(QStringLiteral("taken@example.com"), QStringLiteral("whatever1")).isEmpty())
            QFAIL("could not create the fixture user");
        const QJsonObject disabled
            = m_api.createUser(QStringLiteral("disabled@example.com"), QStringLiteral("whatever1"));
        // Only a reply with a localId gives a uid to disable. Without one the step is skipped, and
        // the account keeps the state an earlier row left it in.
        if (disabled.contains(QStringLiteral("localId")))
            m_api.postJson(QStringLiteral("/_dev/disableUser"),
                {{QStringLiteral("uid"), disabled.value(QStringLiteral("localId"))}});

        const HttpResponse response = m_api.auth(op, body);
        QCOMPARE(response.status, 400);
        // The error is described twice and a client may read either place: error.message and
        // error.errors[0].message must hold the same text, and error.code must repeat the HTTP
        // status.
        const QJsonObject error = DevCloudApi::json(response).value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("code")).toInt(), 400);
        QCOMPARE(error.value(QStringLiteral("message")).toString(), message);
        QCOMPARE(error.value(QStringLiteral("errors"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("message"))
                     .toString(),
            message);
    }

    void malformedBodyIsRefusedAndServerKeepsServing()
    {
        // The JSON stops after the colon, so parsing fails before a single field can be read.
        // send() is used with a raw body because postJson() takes a JSON object and could not
        // express this.
        const HttpResponse broken
            = m_api.send("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k"),
                QByteArray("{\"email\": "), {{"Content-Type", "application/json"}});
        QCOMPARE(broken.status, 400);
        QVERIFY(errorMessage(broken).startsWith(QStringLiteral("INVALID_JSON_PAYLOAD")));
        // Over the size the service reads: refused, not taken for an empty (anonymous) sign-up.
        const QByteArray huge = "{\"padding\":\"" + QByteArray(2 << 20, 'p') + "\"}";
        const HttpResponse oversized
            = m_api.send("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k"), huge,
                {{"Content-Type", "application/json"}});
        QCOMPARE(oversized.status, 400);
        QVERIFY(!DevCloudApi::json(oversized).contains(QStringLiteral("idToken")));
        // The same endpoint without the key query parameter that the two requests above carry.
        const HttpResponse noKey
            = m_api.postJson(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp"), {});
        QCOMPARE(noKey.status, 400);
        // A normal sign-up after the three refusals shows that the process is still alive. The
        // length test merely tells a real token from an empty one.
        QVERIFY(m_api.signUp(QStringLiteral("after-garbage@example.com")).idToken.size() > 20);
    }

    void passwordsAreNeverStoredInClear()
    {
        // Must be a string that would not turn up in the database by chance, since the check below
        // is a plain byte search over whole files.
        const QString password = QStringLiteral("Very-Distinct-Password-4711");
        m_api.signUp(QStringLiteral("hash@example.com"), password);
        const QDir dir(m_cloud.dataDir());
        // The wildcard also takes in files that SQLite keeps beside the database, such as a
        // journal or write-ahead log, where recent writes may sit before they reach the main file.
        for (const QString &name : dir.entryList({QStringLiteral("devcloud.sqlite*")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Passing the file name as the message tells which of the files held the password when
            // the check fails.
            QVERIFY2(!file.readAll().contains(password.toUtf8()), qPrintable(name));
        }
    }

    void refreshGivesAWorkingToken()
    {
        const DevCloudApi::Account account = m_api.signUp(QStringLiteral("refresh@example.com"));
        // This endpoint takes a form body, not JSON. The refresh token is percent-encoded because
        // characters such as + or & would otherwise be read as form syntax and alter the value.
        const HttpResponse refreshed = m_api.send("POST", QStringLiteral("/securetoken.googleapis.com/v1/token?key=k"),
            "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(account.refreshToken),
            {{"Content-Type", "application/x-www-form-urlencoded"}});
        QCOMPARE(refreshed.status, 200);
        const QJsonObject body = DevCloudApi::json(refreshed);
        QCOMPARE(body.value(QStringLiteral("user_id")).toString(), account.uid);
        QCOMPARE(body.value(QStringLiteral("token_type")).toString(), QStringLiteral("Bearer"));
        QCOMPARE(body.value(QStringLiteral("expires_in")).toString(), QStringLiteral("3600"));
        // The reply offers one token under two names, so a client may use either field.
        QCOMPARE(body.value(QStringLiteral("access_token")), body.value(QStringLiteral("id_token")));
        QCOMPARE(body.value(QStringLiteral("project_id")).toString(), QStringLiteral("velstrom-dev"));
        // Checking the fields alone would not show that the new token is accepted, so it is used
        // for a real lookup.
        const HttpResponse lookup = m_api.auth(
            QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), body.value(QStringLiteral("id_token"))}});
        QCOMPARE(lookup.status, 200);

        const auto refresh = [&](const QByteArray &form) {
            return m_api.send("POST", QStringLiteral("/securetoken.googleapis.com/v1/token?key=k"), form,
                {{"Content-Type", "application/x-www-form-urlencoded"}});
        };
        // Each of the three forms has one thing wrong: an unknown token, an unsupported grant
        // type, and no token at all. The distinct messages show that the cases are told apart.
        QCOMPARE(errorMessage(refresh("grant_type=refresh_token&refresh_token=forged")),
            QStringLiteral("INVALID_REFRESH_TOKEN"));
        QCOMPARE(errorMessage(refresh("grant_type=password&refresh_token=x")), QStringLiteral("INVALID_GRANT_TYPE"));
        QCOMPARE(errorMessage(refresh("grant_type=refresh_token")), QStringLiteral("MISSING_REFRESH_TOKEN"));
    }

    // Signing in takes two steps here: the password yields a pending credential instead of tokens,
    // and the credential plus a TOTP code is then exchanged for them. The order of the finalize
    // calls matters, because the successful one uses up the credential.
    void totpSecondFactorChallengesThenFinalizes()
    {
        const QJsonObject created
            = m_api.createUser(QStringLiteral("mfa@example.com"), QStringLiteral("second-factor"), kTotpSecret);
        const QString enrollmentId = created.value(QStringLiteral("mfaEnrollmentId")).toString();
        QVERIFY(!enrollmentId.isEmpty());

        const HttpResponse challenge = m_api.auth(QStringLiteral("accounts:signInWithPassword"),
            {{QStringLiteral("email"), QStringLiteral("mfa@example.com")},
                {QStringLiteral("password"), QStringLiteral("second-factor")},
                {QStringLiteral("returnSecureToken"), true}});
        QCOMPARE(challenge.status, 200);
        const QJsonObject pending = DevCloudApi::json(challenge);
        // A correct password alone must not hand out an ID token once a second factor is enrolled,
        // even though the status is 200.
        QVERIFY(!pending.contains(QStringLiteral("idToken")));
        const QString credential = pending.value(QStringLiteral("mfaPendingCredential")).toString();
        QVERIFY(!credential.isEmpty());
        const QJsonObject hint = pending.value(QStringLiteral("mfaInfo")).toArray().first().toObject();
        // The hint tells the client which enrollment to answer for, so its id must be the one
        // returned when the user was created.
        QCOMPARE(hint.value(QStringLiteral("mfaEnrollmentId")).toString(), enrollmentId);
        QVERIFY(hint.value(QStringLiteral("totpInfo")).isObject());

        // The result is dereferenced without a check, so the constant has to remain valid Base32.
        const QByteArray key = *devcloud::totp::decodeBase32(kTotpSecret);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QString wrong = QStringLiteral("000000");
        // "000000" could happen to be a valid code at this moment, so the loop counts up until
        // verify() rejects the candidate. Zero padding keeps six digits: if "000000" is accepted,
        // the next try is "000001".
        while (devcloud::totp::verify(key, wrong, now))
            wrong = QStringLiteral("%1").arg(wrong.toInt() + 1, 6, 10, QLatin1Char('0'));
        // Captures the one pending credential by reference, so all calls below compete for the
        // same sign-in attempt and differ only in code and enrollment id.
        const auto finalize = [&](const QString &code, const QString &enrollment) {
            return m_api.auth(QStringLiteral("accounts/mfaSignIn:finalize"),
                {{QStringLiteral("mfaPendingCredential"), credential}, {QStringLiteral("mfaEnrollmentId"), enrollment},
                    {QStringLiteral("totpVerificationInfo"),
                        QJsonObject {{QStringLiteral("verificationCode"), code}}}});
        };
        // This and the next call fail on purpose before the valid one. The success that follows
        // also proves that a failed attempt does not use up the pending credential.
        QVERIFY(errorMessage(finalize(wrong, enrollmentId)).startsWith(QStringLiteral("INVALID_CODE")));
        // The code is correct here, so the unknown enrollment id is the only thing that can be
        // refused.
        QCOMPARE(errorMessage(finalize(devcloud::totp::code(key, now), QStringLiteral("other-enrollment"))),
            QStringLiteral("MFA_ENROLLMENT_NOT_FOUND"));

        // The code is computed from the current time again rather than from now, since TOTP codes
        // expire and the earlier requests took some time.
        const HttpResponse done = finalize(devcloud::totp::code(key, QDateTime::currentSecsSinceEpoch()), enrollmentId);
        QCOMPARE(done.status, 200);
        const QJsonObject tokens = DevCloudApi::json(done);
        QCOMPARE(
            DevCloudApi::tokenClaims(tokens.value(QStringLiteral("idToken")).toString()).value(QStringLiteral("sub")),
            created.value(QStringLiteral("localId")));
        QVERIFY(!tokens.value(QStringLiteral("refreshToken")).toString().isEmpty());
        // The pending credential is spent.
        QCOMPARE(errorMessage(finalize(devcloud::totp::code(key, QDateTime::currentSecsSinceEpoch()), enrollmentId)),
            QStringLiteral("INVALID_MFA_PENDING_CREDENTIAL"));
    }

    void badTokensAreRefusedEverywhere_data()
    {
        QTest::addColumn<QString>("kind");
        // Holds only the message of the account endpoint, which sets expiry apart from other
        // defects. The document and function endpoints must answer 401 for each kind, so they need
        // no column.
        QTest::addColumn<QString>("authMessage");
        QTest::newRow("expired") << "expired"
                                 << "TOKEN_EXPIRED";
        QTest::newRow("other key") << "other key"
                                   << "INVALID_ID_TOKEN";
        // The row name is what appears in the test output, while the kind column selects the
        // branch in the test body. The two differ in this row, so renaming a kind means changing
        // the comparison there as well.
        QTest::newRow("claims changed") << "tampered"
                                        << "INVALID_ID_TOKEN";
        QTest::newRow("alg none") << "none"
                                  << "INVALID_ID_TOKEN";
        QTest::newRow("other project") << "audience"
                                       << "INVALID_ID_TOKEN";
    }

    // Builds one bad token per row and presents it to three separate entry points: account lookup,
    // document read and function call. Each has to check tokens, so a gap in one would show even
    // if the others refuse.
    void badTokensAreRefusedEverywhere()
    {
        QFETCH(QString, kind);
        QFETCH(QString, authMessage);
        // All rows share one server, so the address includes a number derived from the kind. This
        // keeps a row from signing up an address that an earlier row has used.
        const DevCloudApi::Account victim
            = m_api.signUp(QStringLiteral("victim-%1@example.com").arg(QString::number(qHash(kind))));
        const DevCloudApi::Account attacker
            = m_api.signUp(QStringLiteral("attacker-%1@example.com").arg(QString::number(qHash(kind))));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QString token;
        if (kind == QStringLiteral("expired")) {
            // Signed with the real key, so only the dates are wrong. With now at 10000, iat
            // becomes 2800 and exp 6400: a normal one-hour token that ended an hour ago.
            token = tokenWith(victim.idToken,
                {{QStringLiteral("iat"), now - 7200}, {QStringLiteral("exp"), now - 3600}}, signingKey());
        } else if (kind == QStringLiteral("other key")) {
            // The claims are untouched and still in date. Only the key differs, so the signature
            // check alone must reject the token.
            token = tokenWith(victim.idToken, {}, QByteArray(32, 'k'));
        } else if (kind == QStringLiteral("tampered")) {
            // The attacker's signature over a payload naming the victim.
            const QList<QByteArray> parts = attacker.idToken.toLatin1().split('.');
            // Header and signature are taken unchanged from the second account's token and only
            // the payload between them is replaced. The signature still covers the old payload, so
            // it no longer matches.
            QJsonObject claims = DevCloudApi::tokenClaims(attacker.idToken);
            claims.insert(QStringLiteral("sub"), victim.uid);
            claims.insert(QStringLiteral("user_id"), victim.uid);
            token = QString::fromLatin1(parts.at(0) + '.'
                + devcloud::jwt::base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.' + parts.at(2));
        } else if (kind == QStringLiteral("none")) {
            // The header claims that no signature is used, and the token ends in a dot with an
            // empty third part. The victim's payload is genuine, so accepting the header's word
            // would let the token through.
            const QByteArray header = devcloud::jwt::base64Url(R"({"alg":"none","typ":"JWT"})");
            token = QString::fromLatin1(header + '.' + victim.idToken.toLatin1().split('.').at(1) + '.');
        } else {
            // Handles "audience", and also any new kind that has no branch of its own. The key is
            // the real one, so only the aud claim can lead to refusal.
            token
                = tokenWith(victim.idToken, {{QStringLiteral("aud"), QStringLiteral("another-project")}}, signingKey());
        }

        QCOMPARE(errorMessage(m_api.auth(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), token}})),
            authMessage);
        // The path lies under the victim's own uid. The expected 401 with UNAUTHENTICATED means
        // the token itself was turned down, as opposed to a known user lacking permission.
        const HttpResponse document
            = m_api.firestore("GET", QStringLiteral("users/%1/devices/x").arg(victim.uid), token);
        QCOMPARE(document.status, 401);
        QCOMPARE(DevCloudApi::json(document)
                     .value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("status"))
                     .toString(),
            QStringLiteral("UNAUTHENTICATED"));
        const HttpResponse function = m_api.postJson(
            QStringLiteral("/api/touchDeviceSeen"), {{QStringLiteral("agent_id"), QStringLiteral("x")}}, token);
        QCOMPARE(function.status, 401);
        // The default of true makes a missing or non-boolean ok field fail the comparison, so the
        // reply has to contain an explicit false.
        QCOMPARE(DevCloudApi::json(function).value(QStringLiteral("ok")).toBool(true), false);
    }

    void profileUpdateAndAccountDeletion()
    {
        const DevCloudApi::Account account = m_api.signUp(QStringLiteral("profile@example.com"));
        const HttpResponse updated = m_api.auth(QStringLiteral("accounts:update"),
            {{QStringLiteral("idToken"), account.idToken}, {QStringLiteral("displayName"), QStringLiteral("Grace")},
                {QStringLiteral("photoUrl"), QStringLiteral("http://127.0.0.1/p.jpg")},
                {QStringLiteral("returnSecureToken"), true}});
        QCOMPARE(updated.status, 200);
        QCOMPARE(DevCloudApi::json(updated).value(QStringLiteral("displayName")).toString(), QStringLiteral("Grace"));
        // The new display name must be in the token returned by the update, where it is called
        // name, and not just in the reply body.
        QCOMPARE(DevCloudApi::tokenClaims(DevCloudApi::json(updated).value(QStringLiteral("idToken")).toString())
                     .value(QStringLiteral("name"))
                     .toString(),
            QStringLiteral("Grace"));

        // Attributes are removed by listing them in deleteAttribute. The photo is left out, and
        // the lookup below checks that it survives while the name is gone.
        m_api.auth(QStringLiteral("accounts:update"),
            {{QStringLiteral("idToken"), account.idToken},
                {QStringLiteral("deleteAttribute"), QJsonArray {QStringLiteral("DISPLAY_NAME")}}});
        const QJsonObject user = DevCloudApi::json(
            m_api.auth(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), account.idToken}}))
                                     .value(QStringLiteral("users"))
                                     .toArray()
                                     .first()
                                     .toObject();
        QVERIFY(!user.contains(QStringLiteral("displayName")));
        QCOMPARE(user.value(QStringLiteral("photoUrl")).toString(), QStringLiteral("http://127.0.0.1/p.jpg"));

        QCOMPARE(
            m_api.auth(QStringLiteral("accounts:delete"), {{QStringLiteral("idToken"), account.idToken}}).status, 200);
        // The token is unexpired and properly signed, so this error shows that lookup also checks
        // that the account still exists. The sign-in after it shows that the address is gone too.
        QCOMPARE(
            errorMessage(m_api.auth(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), account.idToken}})),
            QStringLiteral("USER_NOT_FOUND"));
        QCOMPARE(errorMessage(m_api.auth(QStringLiteral("accounts:signInWithPassword"),
                     {{QStringLiteral("email"), QStringLiteral("profile@example.com")},
                         {QStringLiteral("password"), QStringLiteral("secret-pass")}})),
            QStringLiteral("EMAIL_NOT_FOUND"));
    }

    void customTokenAndProviderSignIn()
    {
        // The _dev endpoint issues a custom token for a uid that has no account yet. Signing in
        // with it creates the account, hence isNewUser is true, and the chosen uid becomes the sub
        // claim.
        const QString custom = DevCloudApi::json(m_api.postJson(QStringLiteral("/_dev/customToken"),
                                                     {{QStringLiteral("uid"), QStringLiteral("discord-42")}}))
                                   .value(QStringLiteral("token"))
                                   .toString();
        const HttpResponse customSignIn = m_api.auth(QStringLiteral("accounts:signInWithCustomToken"),
            {{QStringLiteral("token"), custom}, {QStringLiteral("returnSecureToken"), true}});
        QCOMPARE(customSignIn.status, 200);
        QCOMPARE(DevCloudApi::json(customSignIn).value(QStringLiteral("isNewUser")).toBool(), true);
        QCOMPARE(DevCloudApi::tokenClaims(DevCloudApi::json(customSignIn).value(QStringLiteral("idToken")).toString())
                     .value(QStringLiteral("sub"))
                     .toString(),
            QStringLiteral("discord-42"));
        // An ID token is not a custom token.
        QVERIFY(errorMessage(
            m_api.auth(QStringLiteral("accounts:signInWithCustomToken"),
                {{QStringLiteral("token"), DevCloudApi::json(customSignIn).value(QStringLiteral("idToken"))}}))
                    .startsWith(QStringLiteral("INVALID_CUSTOM_TOKEN")));

        const QString google = DevCloudApi::json(m_api.postJson(QStringLiteral("/_dev/oauthIdToken"),
                                                     {{QStringLiteral("sub"), QStringLiteral("g-1")},
                                                         {QStringLiteral("email"), QStringLiteral("g@example.com")},
                                                         {QStringLiteral("name"), QStringLiteral("Gee")}}))
                                   .value(QStringLiteral("id_token"))
                                   .toString();
        // The provider's token is placed inside a form-encoded string without escaping, so it must
        // not contain characters such as & or +.
        const auto idp = [&](const QString &idToken) {
            return m_api.auth(QStringLiteral("accounts:signInWithIdp"),
                {{QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                    {QStringLiteral("postBody"), QStringLiteral("id_token=%1&providerId=google.com").arg(idToken)},
                    {QStringLiteral("returnSecureToken"), true}, {QStringLiteral("returnIdpCredential"), true}});
        };
        const QJsonObject first = DevCloudApi::json(idp(google));
        QCOMPARE(first.value(QStringLiteral("federatedId")).toString(), QStringLiteral("g-1"));
        QCOMPARE(first.value(QStringLiteral("email")).toString(), QStringLiteral("g@example.com"));
        QCOMPARE(first.value(QStringLiteral("isNewUser")).toBool(), true);
        // Sending the same provider token again must find the account from the first call: same
        // localId, and isNewUser now false.
        const QJsonObject second = DevCloudApi::json(idp(google));
        QCOMPARE(second.value(QStringLiteral("localId")), first.value(QStringLiteral("localId")));
        QCOMPARE(second.value(QStringLiteral("isNewUser")).toBool(), false);
        // Swaps the last two characters for "xx", which keeps the length but damages the end of
        // the token, where a JWT carries its signature.
        QVERIFY(errorMessage(idp(google.left(google.size() - 2) + QStringLiteral("xx")))
                    .startsWith(QStringLiteral("INVALID_IDP_RESPONSE")));
    }

    void tokenLifetimeOptionShortensTokens()
    {
        // A separate process is needed because the lifetime is a start option and the shared
        // server runs with the default. It is local to this test, so the other tests keep their
        // 3600-second tokens.
        DevCloudProcess shortLived;
        QVERIFY2(shortLived.start({.tokenLifetimeSeconds = 2}), qPrintable(shortLived.errorOutput()));
        DevCloudApi api(shortLived.origin());
        const HttpResponse response = api.auth(QStringLiteral("accounts:signUp"),
            {{QStringLiteral("email"), QStringLiteral("short@example.com")},
                {QStringLiteral("password"), QStringLiteral("secret-pass")}});
        QCOMPARE(DevCloudApi::json(response).value(QStringLiteral("expiresIn")).toString(), QStringLiteral("2"));
        const QJsonObject claims
            = DevCloudApi::tokenClaims(DevCloudApi::json(response).value(QStringLiteral("idToken")).toString());
        // Compares the claims instead of waiting for the token to expire, which keeps the test
        // fast and independent of timing.
        QCOMPARE(claims.value(QStringLiteral("exp")).toInteger() - claims.value(QStringLiteral("iat")).toInteger(), 2);
    }

    // The account and both of its tokens are made before the restart and used after it, so the
    // server must keep them valid through its stored data and not just in memory.
    void sessionSurvivesARestart()
    {
        const DevCloudApi::Account account = m_api.signUp(QStringLiteral("restart@example.com"));
        QVERIFY2(m_cloud.restart(), qPrintable(m_cloud.errorOutput()));
        // The new process may listen at a different address, so the client has to be pointed at it
        // before the next request.
        m_api.setOrigin(m_cloud.origin());
        // Accepting the old ID token requires both the account and the signing key to have
        // outlived the process. The refresh below checks the same for the refresh token.
        QCOMPARE(
            m_api.auth(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), account.idToken}}).status, 200);
        const HttpResponse refreshed = m_api.send("POST", QStringLiteral("/securetoken.googleapis.com/v1/token?key=k"),
            "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(account.refreshToken),
            {{"Content-Type", "application/x-www-form-urlencoded"}});
        QCOMPARE(refreshed.status, 200);
        QCOMPARE(DevCloudApi::json(refreshed).value(QStringLiteral("user_id")).toString(), account.uid);
    }
};

QTEST_GUILESS_MAIN(TestDevCloudAccounts)
#include "test_devcloud_accounts.moc"
