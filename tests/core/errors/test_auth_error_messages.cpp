/*
 * Checks how sign-in failures turn into a VelstromError with a stable code, a title for the user
 * and a technical text. Table rows hold an exception wrapped in a std::exception_ptr together with
 * the flow it came from; map() hands it to the mapper for that flow, and mapping() compares the
 * result. The same exception can give different codes in different flows, so the flow is part of
 * the input. Expected titles are English, and since the current language is global state it is set
 * before each run.
 */
#include "core/errors/auth_error_messages.h"

#include <QTest>

#include <stdexcept>

using namespace velstrom;

namespace {

// Builds an auth exception from a service code. The default message gives rows without a message
// of their own something to carry, which mapping() relies on when it asks for a technical text.
std::exception_ptr auth(const char *code, const char *message = "from the service")
{
    return std::make_exception_ptr(AccountAuthError(QString::fromUtf8(code), QString::fromUtf8(message)));
}

// Stands for failures that carry no service code, where a mapper has only the message text to go
// by.
std::exception_ptr text(const char *what)
{
    return std::make_exception_ptr(std::runtime_error(what));
}

enum class Flow { Firebase, Google, Apple, Discord };

// Gives the four mappers one signature. Three take the exception_ptr as it is; the Firebase one
// wants the auth exception itself, which has to be unpacked first.
VelstromError map(Flow flow, const std::exception_ptr &error)
{
    switch (flow) {
    case Flow::Firebase:
        try {
            // Rethrowing is the only standard way to reach the object inside an exception_ptr.
            std::rethrow_exception(error);
        } catch (const AccountAuthError &e) {
            return authErrorFromFirebase(e);
        } catch (...) {
            // qFatal ends the whole test program, so a Firebase row must be built with auth(), not
            // with text().
            qFatal("firebase mapping takes auth exceptions only");
        }
    case Flow::Google:
        return googleSignInError(error);
    case Flow::Apple:
        return appleSignInError(error);
    case Flow::Discord:
        return discordSignInError(error);
    }
    // Reaching this is undefined behaviour, so a new Flow value needs its own case above that
    // returns.
    Q_UNREACHABLE();
}

} // namespace

// Lets Flow be stored in a test data column. The macro has to stand at global scope, outside the
// namespace that declares the enum.
Q_DECLARE_METATYPE(Flow)

class TestAuthErrorMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before each test function and again for each data row, so no row depends
    // on the language left by another.
    void init() { VelstromStrings::setCurrentLanguage(QStringLiteral("en")); }

    void mapping_data()
    {
        QTest::addColumn<Flow>("flow");
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title"); // empty: the row's own

        QTest::newRow("wrong password") << Flow::Firebase << auth("wrong-password") << "VL-AUTH-003"
                                        << "Wrong email or password";
        // The same service code gives VL-AUTH-002 in the Google flow further down, where no
        // password was typed.
        QTest::newRow("invalid credential") << Flow::Firebase << auth("invalid-credential") << "VL-AUTH-003"
                                            << "Wrong email or password";
        QTest::newRow("email in use keeps row text") << Flow::Firebase << auth("email-already-in-use") << "VL-AUTH-004"
                                                     << "";
        QTest::newRow("disabled") << Flow::Firebase << auth("user-disabled") << "VL-AUTH-001"
                                  << "This account is disabled";
        // The code alone does not fix the title: this row and the Discord timeout below share
        // VL-AUTH-008 but name different providers.
        QTest::newRow("desktop oauth state") << Flow::Firebase << auth("desktop-oauth-state") << "VL-AUTH-008"
                                             << "Google sign-in did not finish";
        QTest::newRow("desktop token exchange") << Flow::Firebase << auth("desktop-token-exchange") << "VL-AUTH-002"
                                                << "";
        QTest::newRow("discord timeout") << Flow::Firebase << auth("discord-oauth-timeout") << "VL-AUTH-008"
                                         << "Discord sign-in did not finish";
        QTest::newRow("internal") << Flow::Firebase << auth("internal-error") << "VL-FUNC-001"
                                  << "";
        // A service code without a mapping of its own falls back to VL-AUTH-003 and keeps that
        // row's title.
        QTest::newRow("unknown auth code") << Flow::Firebase << auth("quota-exceeded") << "VL-AUTH-003"
                                           << "";

        QTest::newRow("google invalid credential") << Flow::Google << auth("invalid-credential") << "VL-AUTH-002"
                                                   << "";
        QTest::newRow("google other auth code") << Flow::Google << auth("too-many-requests") << "VL-AUTH-006"
                                                << "";
        // From here on the Google rows are plain runtime errors, so the mapper searches the
        // message: 12501 is found inside a longer text and counts as a cancellation.
        QTest::newRow("google 12501 any case")
            << Flow::Google << text("PlatformException(sign_in_failed, ApiException: 12501)") << "VL-AUTH-008"
            << "Google sign-in was cancelled";
        QTest::newRow("google popup closed") << Flow::Google << text("popup_closed_by_user") << "VL-AUTH-008"
                                             << "Google sign-in was cancelled";
        QTest::newRow("google status 10") << Flow::Google << text("StatusCode: 10 DEVELOPER") << "VL-AUTH-002"
                                          << "Google sign-in is not set up for this app build";
        QTest::newRow("google network") << Flow::Google << text("Network unreachable") << "VL-AUTH-005"
                                        << "";
        // Text that matches no known pattern becomes the title itself, after its "Exception: "
        // prefix is removed.
        QTest::newRow("google plain text") << Flow::Google << text("Exception: Account locked") << "VL-AUTH-002"
                                           << "Account locked";

        QTest::newRow("apple canceled") << Flow::Apple << text("AuthorizationErrorCode.canceled") << "VL-AUTH-008"
                                        << "Apple sign-in was cancelled";
        // The capitals in the message do not prevent the match, and the title is a fixed phrase,
        // so "on Windows" is not carried over.
        QTest::newRow("apple not available")
            << Flow::Apple << text("Sign in with Apple is NOT AVAILABLE on Windows") << "VL-AUTH-002"
            << "Sign in with Apple is not available";
        QTest::newRow("apple socket") << Flow::Apple << text("SocketException: reset") << "VL-AUTH-005"
                                      << "";
        QTest::newRow("apple auth") << Flow::Apple << auth("account-exists-with-different-credential") << "VL-AUTH-002"
                                    << "";

        QTest::newRow("discord denied") << Flow::Discord << text("access_denied by user") << "VL-AUTH-008"
                                        << "Discord sign-in was cancelled";
        // An auth exception in the Discord flow is judged by its service code, and the title comes
        // from that code, not from the message.
        QTest::newRow("discord auth goes to table") << Flow::Discord << auth("discord-not-configured") << "VL-AUTH-002"
                                                    << "Discord sign-in is not available yet";
        // A JSON body is not fit to show a user, so the title stays the row's own instead of
        // repeating the text as the Google plain text row does.
        QTest::newRow("discord technical text") << Flow::Discord << text("{\"error\":\"x\"}") << "VL-FUNC-001"
                                                << "";
    }

    void mapping()
    {
        QFETCH(Flow, flow);
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, code);
        QFETCH(QString, title);
        const VelstromError mapped = map(flow, error);
        QCOMPARE(mapped.code(), code);
        // lookup() without a strings argument uses the current language, the same one the mapped
        // error was built with.
        QCOMPARE(mapped.title(), title.isEmpty() ? VelstromErrorCode::lookup(code).title : title);
        // The original message has to survive for support purposes even where the title was
        // replaced.
        QVERIFY(mapped.hasTechnical());
    }

    void technicalIsTheServiceMessage()
    {
        const VelstromError e = authErrorFromFirebase(AccountAuthError(
            QStringLiteral("weak-password"), QStringLiteral("Password should be at least 6 characters")));
        // weak-password replaces both title and action, while the service's own wording goes only
        // into the technical text.
        QCOMPARE(e.title(), QStringLiteral("Password is too short"));
        QCOMPARE(e.action(), QStringLiteral("Use at least 6 characters."));
        QCOMPARE(e.technical(), QStringLiteral("Password should be at least 6 characters"));

        // The blanks around the text and the capital C do no harm to the mapping, and the
        // technical text is not trimmed either.
        const VelstromError google
            = googleSignInError(std::make_exception_ptr(std::runtime_error("  Cancelled by user ")));
        QCOMPARE(google.technical(), QStringLiteral("  Cancelled by user ")); // kept as is
    }
};

QTEST_GUILESS_MAIN(TestAuthErrorMessages)
#include "test_auth_error_messages.moc"
