// The second-factor challenge against the development cloud's TOTP factor,
// with a scripted dialog; the code rule and the error texts as tables.
#include "account/signin/mfa_service.h"
#include "core/l10n/velstrom_strings.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/totp.h"
#include "signin_test_support.h"
#include "ui/velstrom_toast.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

#include <functional>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Takes accounts through a password sign-in that demands a second factor, then lets MfaService
// answer it with codes from a scripted dialog. The secret here is registered with the test user
// and also used to compute codes locally, so both sides agree as long as their clocks do.
// challenge() supplies the resolver for each flow test, and the tests then check the number of
// prompts, the toasts and the account state. The user is created once, before the tests that sign
// in as it. Code clean-up and error texts are checked as plain tables without the cloud.
const QString kTotpSecret = QStringLiteral("JBDUJ6KNLOQU7WGFHDTLU1RE");
const QString kPassword = QStringLiteral("correct-horse");

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Reads the clock on each call, so a code computed when the prompt asks belongs to the time step
// of that moment.
QString currentCode()
{
    return totpCode(kTotpSecret, nowSeconds());
}

// A six-digit code that no nearby time step produces.
QString wrongCode()
{
    // Read once so that all three codes below are computed from the same instant.
    const qint64 now = nowSeconds();
    // Covers the previous, current and next 30-second step, so the result stays wrong if a step
    // boundary passes before the check or a neighbouring step is accepted.
    const QStringList near {
        totpCode(kTotpSecret, now - 30), totpCode(kTotpSecret, now), totpCode(kTotpSecret, now + 30)};
    // Tries 000000, 111111, 222222 and so on. The list holds at most three codes, so the loop ends
    // by the fourth candidate, 333333.
    for (int digit = 0;; ++digit) {
        const QString candidate = QString(6, QChar(u'0' + digit));
        if (!near.contains(candidate))
            return candidate;
    }
}

// The dialog, answering from a script; each answer is computed when asked.
class ScriptedPrompt final : public MfaChallengePrompt {
public:
    QList<std::function<std::optional<QString>()>> answers;
    int asked = 0;

    QCoro::Task<std::optional<QString>> askForCode() override
    {
        // Counted before the script is consulted, so a prompt beyond the scripted answers still
        // shows up in the count.
        ++asked;
        // A used-up script acts like a cancelled dialog, so a service that keeps asking comes to
        // an end and fails on the count instead of hanging.
        if (answers.isEmpty())
            co_return std::nullopt;
        // Taken off the list before it runs, so each answer is used once and in order.
        const auto answer = answers.takeFirst();
        co_return answer();
    }
};

// The ways a challenge can end without a sign-in; endsWithoutSigningIn() turns each into a set of
// answers, a changed resolver or a deleted screen.
enum class Script { Cancel, ShortCode, ScreenClosesDuringCheck, NoTotpFactor, ScreenAlreadyGone };

} // namespace

Q_DECLARE_METATYPE(Script)

class TestMfaService : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    QNetworkAccessManager m_nam;
    HttpClient m_http {&m_nam};
    const VelstromStrings m_strings = VelstromStrings::forLanguage(QStringLiteral("en"));
    // Filled in by initTestCase() and the same for the tests that follow, which create their own
    // AccountClient but sign in as this one user.
    QString m_email;
    QString m_uid;
    QString m_enrollmentId;

    // Signs in with the password and returns the resolver of the second-factor request.
    MultiFactorResolver challenge(AccountClient &client)
    {
        // Here the password sign-in is expected to throw: the exception is what carries the
        // resolver.
        try {
            runTask(client.account->signInWithPassword(m_email, kPassword));
        } catch (const AuthException &error) {
            // Both the code and the resolver are required; a multi-factor error without a resolver
            // falls through to qFatal. Aborting is used because QVERIFY returns without a value
            // and does not fit a helper that returns one.
            if (error.code() == u"multi-factor-auth-required" && error.resolver())
                return *error.resolver();
            qFatal("unexpected sign-in failure %s", qPrintable(error.code()));
        }
        // Reached only if no exception was thrown, which would mean the user has no second factor.
        qFatal("the account signed in without a second factor");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        m_email = uniqueEmail(QStringLiteral("totp"));
        HttpRequest create;
        create.method = "POST";
        create.url = QUrl(m_cloud.origin() + QStringLiteral("/_dev/users"));
        create.headers = {{"Content-Type", "application/json"}};
        // Registers the same secret that currentCode() and wrongCode() use; with another one, the
        // right code would be refused too.
        create.body
            = QJsonDocument(QJsonObject {{QStringLiteral("email"), m_email}, {QStringLiteral("password"), kPassword},
                                {QStringLiteral("totpSecret"), kTotpSecret}})
                  .toJson(QJsonDocument::Compact);
        const HttpResponse created = runTask(m_http.send(create));
        QCOMPARE(created.status, 200);
        // If the body is not a JSON object, both ids come out empty and the checks below stop the
        // run.
        const QJsonObject body = QJsonDocument::fromJson(created.body).object();
        m_uid = body.value(QStringLiteral("localId")).toString();
        m_enrollmentId = body.value(QStringLiteral("mfaEnrollmentId")).toString();
        QVERIFY(!m_uid.isEmpty());
        QVERIFY(!m_enrollmentId.isEmpty());
    }

    void wrongCodeThenRightCodeSignsIn()
    {
        AccountClient client(&m_http, m_cloud.origin());
        VelstromToast toasts(VelstromToast::Timings {});
        toasts.attachHost();
        toasts.setReducedMotion(true);
        QStringList shown;
        // The signal can also arrive while no toast is shown, so only changes with a visible toast
        // are recorded, as kind and text such as "error:" plus the message.
        connect(&toasts, &VelstromToast::currentChanged, this, [&] {
            if (toasts.shown())
                shown.append(toasts.kindName() + u':' + toasts.message());
        });
        MfaService service(client.account.get(), &toasts, &m_strings);
        QObject screen;
        ScriptedPrompt prompt;
        // First a wrong code, then the right one with a blank on each side, which signs in only if
        // the service cleans up the input.
        prompt.answers = {[] { return std::optional<QString>(wrongCode()); },
            [] { return std::optional<QString>(u' ' + currentCode() + u' '); }};

        const MultiFactorResolver resolver = challenge(client);
        QCOMPARE(resolver.hintsFor(QStringLiteral("totp")).size(), 1);
        // The password alone must not leave the client signed in.
        QVERIFY(!client.account->signedIn());
        QVERIFY(runTask(service.resolveChallenge(&screen, &prompt, resolver)));
        QCOMPARE(prompt.asked, 2);
        QVERIFY(client.account->signedIn());
        QCOMPARE(client.account->uid(), m_uid);
        QCOMPARE(client.account->email(), m_email.toLower());
        // Exactly one toast: the wrong code is reported, and the success that follows shows
        // nothing.
        QCOMPARE(shown, QStringList {QStringLiteral("error:") + m_strings.tr(QStringLiteral("mfa_invalid_code"))});
    }

    // The asked column separates ending after one prompt from never opening the dialog at all.
    void endsWithoutSigningIn_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("asked");

        QTest::newRow("dialog cancelled") << Script::Cancel << 1;
        // Five digits end the challenge quietly, unlike a wrong six-digit code, which shows a
        // toast and asks again.
        QTest::newRow("code shorter than six") << Script::ShortCode << 1;
        QTest::newRow("screen closes while the code is checked") << Script::ScreenClosesDuringCheck << 1;
        QTest::newRow("no authenticator factor") << Script::NoTotpFactor << 0;
        QTest::newRow("screen already gone") << Script::ScreenAlreadyGone << 0;
    }

    void endsWithoutSigningIn()
    {
        QFETCH(Script, script);
        QFETCH(int, asked);

        AccountClient client(&m_http, m_cloud.origin());
        VelstromToast toasts(VelstromToast::Timings {});
        toasts.attachHost();
        toasts.setReducedMotion(true);
        int toastCount = 0;
        connect(&toasts, &VelstromToast::currentChanged, this, [&] { toastCount += toasts.shown() ? 1 : 0; });
        MfaService service(client.account.get(), &toasts, &m_strings);
        // Allocated on the heap because two of the scripts delete the screen themselves; the
        // QPointer below turns null when that happens.
        auto *screen = new QObject;
        QPointer<QObject> screenRef(screen);
        ScriptedPrompt prompt;
        // Not const, because the row without an authenticator factor rewrites its hints.
        MultiFactorResolver resolver = challenge(client);

        switch (script) {
        case Script::Cancel:
            prompt.answers = {[] { return std::optional<QString>(); }};
            break;
        case Script::ShortCode:
            prompt.answers = {[] { return std::optional<QString>(QStringLiteral("12345")); }};
            break;
        case Script::ScreenClosesDuringCheck:
            // The screen is gone by the time the service receives the wrong code. The second
            // answer would sign in, so asking again would break both the count and the signed-out
            // check.
            prompt.answers = {[screen] {
                                  delete screen;
                                  return std::optional<QString>(wrongCode());
                              },
                [] { return std::optional<QString>(currentCode()); }};
            break;
        case Script::NoTotpFactor:
            // Renaming every factor leaves the resolver with no TOTP hint, so the service has to
            // give up before showing the dialog.
            for (MultiFactorHint &hint : resolver.hints)
                hint.factorId = QStringLiteral("phone");
            prompt.answers = {[] { return std::optional<QString>(currentCode()); }};
            break;
        case Script::ScreenAlreadyGone:
            delete screen;
            // A valid code is waiting, so a prompt opened for the missing screen would sign in and
            // fail the test.
            prompt.answers = {[] { return std::optional<QString>(currentCode()); }};
            break;
        }

        // Passes the QPointer instead of the raw pointer, which would dangle in the rows that have
        // deleted the screen.
        QVERIFY(!runTask(service.resolveChallenge(screenRef, &prompt, resolver)));
        QCOMPARE(prompt.asked, asked);
        QVERIFY(!client.account->signedIn());
        QCOMPARE(toastCount, 0);
        // Frees the screen in rows where it survived; in the others data() is null and delete does
        // nothing.
        delete screenRef.data();
    }

    void normalizeCode_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // null: refused

        QTest::newRow("six digits") << "123456"
                                    << "123456";
        QTest::newRow("spaces between digits") << "1 2 3 4 5 6"
                                               << "123456";
        QTest::newRow("surrounding blanks") << "  654321\t"
                                            << "654321";
        QTest::newRow("eight digits") << "12345678"
                                      << "12345678";
        // The no-break space is not an ASCII blank, so removing only ordinary spaces would refuse
        // this code.
        QTest::newRow("pasted with a no-break space") << QString::fromUtf8("123\u00a0456") << "123456";
        // A letter makes the whole code invalid here, while codeFieldText() drops it and keeps the
        // digits.
        QTest::newRow("a letter among the digits") << "12a456" << QString();
        QTest::newRow("five digits") << "12345" << QString();
        // The input is eleven characters long but holds five digits, so the length must be checked
        // after the blanks are removed.
        QTest::newRow("five digits padded with spaces") << " 1 2 3 4 5 " << QString();
        QTest::newRow("empty") << "" << QString();
    }

    void normalizeCode()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const std::optional<QString> code = MfaService::normalizeCode(input);
        // QString() is null while "" is not, which lets a null expected value mark a refused
        // input.
        QCOMPARE(code.has_value(), !expected.isNull());
        if (code)
            QCOMPARE(*code, expected);
    }

    void codeFieldKeepsDigitsOnly_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pasted with a space") << "123 456"
                                             << "123456";
        QTest::newRow("pasted with dashes and blanks") << " 123-456\n"
                                                       << "123456";
        QTest::newRow("typed letter") << "12a345"
                                      << "12345";
        // Nine digits are cut to the first eight, and the space does not count towards the limit.
        QTest::newRow("more than eight digits") << "1234 5678 9"
                                                << "12345678";
    }

    void codeFieldKeepsDigitsOnly()
    {
        QFETCH(QString, input);
        // QTEST compares with the named column directly, so expected needs no QFETCH.
        QTEST(MfaService::codeFieldText(input), "expected");
    }

    void friendlyError_data()
    {
        QTest::addColumn<QString>("code"); // null: not an account error
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        const auto key = [this](const char *name) { return m_strings.tr(QString::fromLatin1(name)); };
        // The text "boom" must not reach the user: an error that is not an account error gets the
        // general message.
        QTest::newRow("not an account error") << QString() << "boom" << key("mfa_setup_failed");
        QTest::newRow("recent login") << "requires-recent-login"
                                      << "x" << key("mfa_requires_recent_login");
        QTest::newRow("wrong code") << "invalid-verification-code"
                                    << "x" << key("mfa_invalid_code");
        QTest::newRow("bad verification id") << "invalid-verification-id"
                                             << "x" << key("mfa_invalid_code");
        QTest::newRow("factor in use") << "second-factor-already-in-use"
                                       << "x" << key("mfa_already_enrolled");
        // A code without a text of its own passes its message through unchanged; the next row has
        // an empty message and falls back to the general one.
        QTest::newRow("other code with a message") << "invalid-multi-factor-session"
                                                   << "The sign-in session has expired"
                                                   << "The sign-in session has expired";
        QTest::newRow("other code without a message") << "too-many-requests"
                                                      << "" << key("mfa_setup_failed");
    }

    void friendlyError()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // Account and toasts may be null here because choosing the text needs only the strings.
        const MfaService service(nullptr, nullptr, &m_strings);
        // A null code selects a plain runtime_error, so the table can also cover exceptions from
        // outside the account layer.
        const std::exception_ptr error = code.isNull()
            ? std::make_exception_ptr(std::runtime_error(message.toStdString()))
            : std::make_exception_ptr(AuthException(code, message));
        QCOMPARE(service.friendlyError(error), expected);
    }
};

// Unlike the guiless variant, this creates a GUI or widgets application, depending on the Qt
// modules the test is built with.
QTEST_MAIN(TestMfaService)
#include "test_mfa_service.moc"
