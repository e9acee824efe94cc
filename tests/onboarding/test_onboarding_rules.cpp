// The onboarding's form rules: e-mail shape, the order of the form checks,
// the primary button per page, the timer text and the language code.
#include "account/onboarding/onboarding_rules.h"

#include <QTest>

using namespace velstrom;

namespace {

// Builds a form on the account page. The name, the phone flags and the connect-later flag keep
// their defaults, so a test of another page must set them and the step itself.
OnboardingFormState accountForm(const QString &email, const QString &password, const QString &confirm, bool signIn)
{
    OnboardingFormState state;
    state.step = OnboardingRules::accountPage;
    state.email = email;
    state.password = password;
    state.confirm = confirm;
    state.signInMode = signIn;
    return state;
}

} // namespace

// Checks the static rule functions directly, without a flow, network or window. Three of the tests
// are table driven: Qt Test calls the function ending in _data first, then runs its namesake once
// per row, and QFETCH reads the columns by name and type. A new column therefore has to be added
// to the header, to each row and to the fetching function.
class TestOnboardingRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emailShape_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        // One character in each place is enough: before the at sign, between it and the dot, and
        // after the dot.
        QTest::newRow("shortest accepted") << QStringLiteral("a@b.c") << true;
        QTest::newRow("ordinary") << QStringLiteral("night.owl@example.com") << true;
        QTest::newRow("surrounding blanks trimmed") << QStringLiteral("  a@b.co  ") << true;
        QTest::newRow("no dot after the at sign") << QStringLiteral("user@localhost") << false;
        // A dot alone is not enough; it has to come after the at sign, and here the only one comes
        // before it.
        QTest::newRow("dot only before the at sign") << QStringLiteral("first.last@host") << false;
        QTest::newRow("nothing after the dot") << QStringLiteral("a@b.") << false;
        QTest::newRow("nothing before the at sign") << QStringLiteral("@b.c") << false;
        QTest::newRow("no at sign") << QStringLiteral("example.com") << false;
        // The dot and both ends are fine here, so the second at sign is the only reason for
        // refusal.
        QTest::newRow("two at signs around the host") << QStringLiteral("a@@b.c") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void emailShape()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(OnboardingRules::isValidEmail(email), valid);
    }

    void formProblemsInOrder_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QString>("title"); // empty: no problem
        QTest::addColumn<QString>("action");

        const QString badEmail = QStringLiteral("Invalid email address");
        const QString shortPassword = QStringLiteral("Password is too short");
        const QString mismatch = QStringLiteral("Passwords do not match");
        // Three things are wrong at once: no dot in the host, a password of three characters and a
        // different confirmation. Only the e-mail is reported, so the user gets one message at a
        // time.
        QTest::newRow("bad e-mail wins over everything")
            << QStringLiteral("user@host") << QStringLiteral("123") << QStringLiteral("x") << false << badEmail
            << QStringLiteral("Enter a valid email and try again.");
        // Five characters is one below the minimum, and the confirmation differs too; the length
        // is reported first.
        QTest::newRow("short password before mismatch")
            << QStringLiteral("a@b.c") << QStringLiteral("12345") << QStringLiteral("nope") << false << shortPassword
            << QStringLiteral("Use at least 6 characters.");
        // Six characters is exactly the minimum, so the length check passes and the comparison of
        // the two fields decides.
        QTest::newRow("mismatch when creating")
            << QStringLiteral("a@b.c") << QStringLiteral("123456") << QStringLiteral("1234567") << false << mismatch
            << QStringLiteral("Re-enter your password in both fields.");
        // The empty confirmation differs from the password, but the two are compared only when an
        // account is being created.
        QTest::newRow("no confirmation needed to sign in")
            << QStringLiteral("a@b.c") << QStringLiteral("123456") << QString() << true << QString() << QString();
        QTest::newRow("matching confirmation") << QStringLiteral("a@b.c") << QStringLiteral("123456")
                                               << QStringLiteral("123456") << false << QString() << QString();
        // Unlike the e-mail, the password is not trimmed, so six blanks have length six and pass.
        QTest::newRow("six blanks count as six characters")
            << QStringLiteral("a@b.c") << QStringLiteral("      ") << QStringLiteral("      ") << false << QString()
            << QString();
    }
    void formProblemsInOrder()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(bool, signIn);
        QFETCH(QString, title);
        QFETCH(QString, action);
        const std::optional<VelstromError> problem
            = OnboardingRules::emailAuthProblem(accountForm(email, password, confirm, signIn));
        // Works in both directions: a row without a title must give no problem, and a row with one
        // must give a problem.
        QCOMPARE(problem.has_value(), !title.isEmpty());
        if (problem) {
            // The three form problems share one code, so only the title and the action tell them
            // apart.
            QCOMPARE(problem->code(), QStringLiteral("VL-AUTH-003"));
            QCOMPARE(problem->title(), title);
            QCOMPARE(problem->action(), action);
        }
    }

    // The button's rule is looser than the check made on submitting. It asks only whether the
    // fields are filled in, and leaves the shape of the e-mail and the match of the passwords to
    // emailAuthProblem.
    void primaryButton_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("phonePaired");
        QTest::addColumn<bool>("connectLater");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("label");

        const QString none;
        const QString cont = QStringLiteral("continue");
        QTest::newRow("welcome") << 0 << none << false << false << false << none << none << none << true << cont;
        QTest::newRow("personalize") << 1 << none << false << false << false << none << none << none << true << cont;
        QTest::newRow("apps") << 2 << none << false << false << false << none << none << none << true << cont;
        QTest::newRow("name empty") << 3 << none << false << false << false << none << none << none << false << cont;
        // The name is trimmed before the test for emptiness, so three blanks count as no name.
        QTest::newRow("name blank") << 3 << QStringLiteral("   ") << false << false << false << none << none << none
                                    << false << cont;
        QTest::newRow("name given") << 3 << QStringLiteral(" Noor ") << false << false << false << none << none << none
                                    << true << cont;
        // Either flag opens the phone page's button: a paired phone or the choice to connect
        // later. With neither it stays disabled.
        QTest::newRow("phone neither") << 4 << none << false << false << false << none << none << none << false << cont;
        QTest::newRow("phone paired") << 4 << none << true << false << false << none << none << none << true << cont;
        QTest::newRow("phone later") << 4 << none << false << true << false << none << none << none << true << cont;
        // The confirmation x does not match 123456, yet the button is enabled: here it only has to
        // be filled in, and the mismatch is reported on submitting.
        QTest::newRow("create: all filled")
            << 5 << none << false << false << false << QStringLiteral("a@b.c") << QStringLiteral("123456")
            << QStringLiteral("x") << true << QStringLiteral("create_account");
        QTest::newRow("create: no confirmation")
            << 5 << none << false << false << false << QStringLiteral("a@b.c") << QStringLiteral("123456") << none
            << false << QStringLiteral("create_account");
        QTest::newRow("create: blank e-mail")
            << 5 << none << false << false << false << QStringLiteral("   ") << QStringLiteral("123456")
            << QStringLiteral("123456") << false << QStringLiteral("create_account");
        // The password's length does count for the button: five characters keep it disabled and
        // six, in the next row, enable it.
        QTest::newRow("sign in: five-character password")
            << 5 << none << false << false << true << QStringLiteral("a@b.c") << QStringLiteral("12345") << none
            << false << QStringLiteral("sign_in");
        // The address x would fail isValidEmail, but for the button it is enough that the field is
        // not blank. The empty confirmation does not matter when signing in.
        QTest::newRow("sign in: filled") << 5 << none << false << false << true << QStringLiteral("x")
                                         << QStringLiteral("123456") << none << true << QStringLiteral("sign_in");
        QTest::newRow("ready") << 6 << none << false << false << false << none << none << none << true
                               << QStringLiteral("start_using");
    }
    void primaryButton()
    {
        QFETCH(int, step);
        QFETCH(QString, name);
        QFETCH(bool, phonePaired);
        QFETCH(bool, connectLater);
        QFETCH(bool, signIn);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(bool, enabled);
        QFETCH(QString, label);
        OnboardingFormState state = accountForm(email, password, confirm, signIn);
        // accountForm() set the account page, so the row's own step has to replace it before the
        // rules are asked.
        state.step = step;
        state.name = name;
        state.phonePaired = phonePaired;
        state.connectLater = connectLater;
        QCOMPARE(OnboardingRules::primaryEnabled(state), enabled);
        QCOMPARE(OnboardingRules::primaryLabelKey(state), label);
        // Only the phone page has a second button; on the other pages the key must be empty.
        QCOMPARE(OnboardingRules::secondaryLabelKey(step).isEmpty(), step != OnboardingRules::phonePage);
    }

    void timerAndLanguage()
    {
        // Seconds become minutes and seconds, each padded to two digits: 600 is 10 times 60 with 0
        // left, and 59 is 0 minutes with 59 left.
        QCOMPARE(OnboardingRules::timerText(600), QStringLiteral("10:00"));
        QCOMPARE(OnboardingRules::timerText(59), QStringLiteral("00:59"));
        QCOMPARE(OnboardingRules::timerText(0), QStringLiteral("00:00"));
        // The region is dropped whether an underscore or a hyphen separates it.
        QCOMPARE(OnboardingRules::canonicalLanguage(QStringLiteral("ar_EG")), QStringLiteral("ar"));
        QCOMPARE(OnboardingRules::canonicalLanguage(QStringLiteral("en-GB")), QStringLiteral("en"));
        // iw is the old language code for Hebrew and is mapped to he.
        QCOMPARE(OnboardingRules::canonicalLanguage(QStringLiteral("iw")), QStringLiteral("he"));
        // Needs both steps: in_ID loses its region and becomes in, the old code for Indonesian,
        // which is then mapped to id.
        QCOMPARE(OnboardingRules::canonicalLanguage(QStringLiteral("in_ID")), QStringLiteral("id"));
    }
};

// The rules need no window system, so this main creates only a core application.
QTEST_GUILESS_MAIN(TestOnboardingRules)
#include "test_onboarding_rules.moc"
