/*
 * Checks VelstromError and the table of codes behind it: looking up a row, building an error from
 * a code, and classifying message text, caught exceptions and HTML bodies. Classification picks a
 * code first; the title and action then come from that code's row, unless the message is short and
 * plain enough to serve as the title, in which case the action becomes the generic one. The
 * current language and the deployment origins are global, so tests that change them depend on a
 * reset. Expected texts are English except where a test switches to Arabic.
 */
#include "core/errors/account_auth_error.h"
#include "core/errors/velstrom_error.h"
#include "core/http_client.h"
#include "core/velstrom_env.h"

#include <QTest>

#include <stdexcept>

using namespace velstrom;

namespace {

// Expected wherever the title is taken from a message: the row's own action may not fit a title
// that did not come from the table.
const QString kGenericAction = QStringLiteral("Try again. If it keeps happening, contact support with the code below.");

// runtime_error stores bytes, so the text passes through as UTF-8, the encoding toStdString()
// produces.
std::exception_ptr runtimeError(const QString &text)
{
    return std::make_exception_ptr(std::runtime_error(text.toStdString()));
}

} // namespace

class TestVelstromError : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and data row, which undoes the switch to Arabic in
    // titlesFollowTheCurrentLanguage even if that test fails halfway.
    void init() { VelstromStrings::setCurrentLanguage(QStringLiteral("en")); }
    // init() does not run after the last test, so the language is put back once more at the end.
    void cleanupTestCase() { VelstromStrings::setCurrentLanguage(QStringLiteral("en")); }

    void tableHasTwentySixRowsThatAllResolve()
    {
        const QStringList codes = VelstromErrorCode::allCodes();
        // Adding or removing a code means changing this count, and the two checks below fix which
        // codes stand first and last.
        QCOMPARE(codes.size(), 26);
        QCOMPARE(codes.first(), QStringLiteral("VL-RELAY-001"));
        QCOMPARE(codes.last(), QStringLiteral("VL-GEN-001"));
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            // The strings are passed to lookup() explicitly, so both languages are covered without
            // touching the current one.
            const VelstromStrings strings = VelstromStrings::forLanguage(language);
            for (const QString &code : codes) {
                const VelstromErrorCode row = VelstromErrorCode::lookup(code, strings);
                // An unknown code gets generic texts instead of an error, so the code is compared
                // to show that the row found is the one asked for.
                QCOMPARE(row.code, code);
                // A title equal to its key would mean a key missing from the tables.
                QVERIFY2(!row.title.contains(u'_'), qPrintable(code + QStringLiteral(" ") + row.title));
                // An underscore would again point to an untranslated key. The message names the
                // code, since the loop would otherwise hide which row failed.
                QVERIFY2(!row.action.contains(u'_') && !row.action.isEmpty(), qPrintable(code));
            }
        }
    }

    void rowsAsWritten_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::newRow("auth-001") << "VL-AUTH-001"
                                  << "Session expired"
                                  << "Sign out and sign back in.";
        QTest::newRow("net-001 non-breaking hyphen")
            << "VL-NET-001"
            << "No internet connection" << QStringLiteral("Turn on Wi\u2011Fi or mobile data, then try again.");
        // Two codes may share a title and still differ in the action: "Check" here, "Turn on" in
        // the row above.
        QTest::newRow("auth-005 shares the title")
            << "VL-AUTH-005"
            << "No internet connection" << QStringLiteral("Check Wi\u2011Fi or mobile data, then try again.");
        QTest::newRow("net-002 action by key") << "VL-NET-002" << QStringLiteral("Can\u2019t reach your PC")
                                               << "Your PC may be off. Tap Wake PC, or turn it on.";
        // Looking up an unknown code does not fail; it returns the generic title and action.
        QTest::newRow("unknown code") << "VL-NOPE-999"
                                      << "Something went wrong" << kGenericAction;
    }

    void rowsAsWritten()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, action);
        const VelstromErrorCode row = VelstromErrorCode::lookup(code);
        QCOMPARE(row.title, title);
        QCOMPARE(row.action, action);
    }

    void relayActionNamesTheOrigins()
    {
        // The origins are inserted into the action text, so they must be set before the lookup
        // below.
        VelstromErrorCode::setDeploymentOrigins(
            QStringLiteral("https://app.example"), QStringLiteral("https://relay.example"));
        const QString action = VelstromErrorCode::lookup(QStringLiteral("VL-RELAY-001")).action;
        // Reset before the checks, not after: a failing QVERIFY returns from the function at once,
        // and the example origins would then leak into later tests.
        VelstromErrorCode::setDeploymentOrigins({}, {});
        QVERIFY(action.contains(QStringLiteral("https://app.example")));
        QVERIFY(action.contains(QStringLiteral("https://relay.example")));
        QVERIFY(action.contains(QStringLiteral("(Ctrl+Shift+R)")));
    }

    void fromCodeOverridesAndUnknownCodes()
    {
        // Only the title is overridden. The empty action falls back to the generic one, the empty
        // technical text stays unset, and the unknown code is replaced by VL-GEN-001.
        const VelstromError unknown = VelstromError::fromCode(
            QStringLiteral("VL-XYZ-123"), ErrorOverrides {QStringLiteral("Disk full"), {}, {}});
        QCOMPARE(unknown.code(), QStringLiteral("VL-GEN-001"));
        QCOMPARE(unknown.title(), QStringLiteral("Disk full"));
        QCOMPARE(unknown.action(), kGenericAction);
        QVERIFY(!unknown.hasTechnical());

        const VelstromError plain = VelstromError::fromCode(QStringLiteral("VL-AUTH-001"));
        // userMessage() joins title and action with one space and adds no punctuation.
        QCOMPARE(plain.userMessage(), QStringLiteral("Session expired Sign out and sign back in."));
        // what() carries only the code, not the translated text, so its content does not change
        // with the language.
        QCOMPARE(QString::fromUtf8(plain.what()), QStringLiteral("VL-AUTH-001"));
    }

    void titlesFollowTheCurrentLanguage()
    {
        const VelstromError before = VelstromError::fromCode(QStringLiteral("VL-AUTH-001"));
        VelstromStrings::setCurrentLanguage(QStringLiteral("ar"));
        const VelstromError after = VelstromError::fromCode(QStringLiteral("VL-AUTH-001"));
        // Read after the switch to Arabic and still English: the texts are fixed when the error is
        // built, not when they are read.
        QCOMPARE(before.title(), QStringLiteral("Session expired"));
        QCOMPARE(after.title(), QStringLiteral("انتهت صلاحية الجلسة"));
        // Taking the expected text from the string table by key checks that the row points at this
        // key without repeating the translation here.
        QCOMPARE(VelstromError::fromCode(QStringLiteral("VL-PAIR-001")).action(),
            VelstromStrings::forLanguage(QStringLiteral("ar"))
                .tr(QStringLiteral("check_the_6_digit_code_on_your_pc_or_create_a_new_one")));
    }

    void classifiesText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title"); // empty: the row's own title
        QTest::addColumn<QString>("technical");

        // Together these two pin the length limit: 180 characters may still be a title, while 181
        // count as technical text and leave the title to the row.
        const QString s180 = QString(180, u'a');
        const QString s181 = QString(181, u'a');
        // The prefix and the blanks on both sides are removed, and the technical text is the
        // stripped form as well.
        QTest::newRow("exception prefix stripped") << "Exception:  The file is locked. "
                                                   << "VL-PC-002"
                                                   << "The file is locked."
                                                   << "The file is locked.";
        QTest::newRow("180 characters is a title") << s180 << "VL-PC-002" << s180 << s180;
        QTest::newRow("181 characters is technical") << s181 << "VL-PC-002"
                                                     << "" << s181;
        QTest::newRow("json object") << "{\"x\":1}"
                                     << "VL-PC-002"
                                     << ""
                                     << "{\"x\":1}";
        // Unlike the JSON object above, a body with an "error" key is taken as an answer from the
        // backend and gets its own code in place of the fallback.
        QTest::newRow("json error body is backend") << "{\"error\":\"boom\"}"
                                                    << "VL-FUNC-001"
                                                    << ""
                                                    << "{\"error\":\"boom\"}";
        QTest::newRow("list") << "[1, 2]"
                              << "VL-PC-002"
                              << ""
                              << "[1, 2]";
        QTest::newRow("package frame") << "failed at package:foo/bar.dart"
                                       << "VL-PC-002"
                                       << ""
                                       << "failed at package:foo/bar.dart";
        QTest::newRow("stack trace any case") << "See STACK Trace below"
                                              << "VL-PC-002"
                                              << ""
                                              << "See STACK Trace below";
        // "stacktraces" must not match the phrase "stack trace" from the row above, so this
        // remains an ordinary sentence and becomes the title.
        QTest::newRow("stacktraces is not the words") << "stacktraces are off"
                                                      << "VL-PC-002"
                                                      << "stacktraces are off"
                                                      << "stacktraces are off";
        // A "#0" marks the first frame of a trace; it is found here on the second line, after a
        // harmless first one.
        QTest::newRow("frame zero") << "oops\n#0 main"
                                    << "VL-PC-002"
                                    << ""
                                    << "oops\n#0 main";
        // A library name followed by an offset in parentheses is what a native backtrace looks
        // like, so neither this nor the Qt row below becomes a title.
        QTest::newRow("runtime library address") << "crash in libstdc++.so.6(+0x9a1b) [0x7f]"
                                                 << "VL-PC-002"
                                                 << ""
                                                 << "crash in libstdc++.so.6(+0x9a1b) [0x7f]";
        QTest::newRow("qt library address") << "at libQt6Core.so.6(+0x1)"
                                            << "VL-PC-002"
                                            << ""
                                            << "at libQt6Core.so.6(+0x1)";
        QTest::newRow("cloudfunctions.net") << "see cloudfunctions.net"
                                            << "VL-FUNC-001"
                                            << ""
                                            << "see cloudfunctions.net";
        // Both a backend and a network marker are present, and the backend wins, so the order of
        // the checks matters. With the network check first this would give VL-AUTH-005.
        QTest::newRow("backend before network") << "functions/ SocketException: reset"
                                                << "VL-FUNC-001"
                                                << ""
                                                << "functions/ SocketException: reset";
        QTest::newRow("backend marker any case") << "[Firebase_Functions/unavailable] x"
                                                 << "VL-FUNC-001"
                                                 << ""
                                                 << "[Firebase_Functions/unavailable] x";
        QTest::newRow("socket") << "SocketException: refused"
                                << "VL-AUTH-005"
                                << ""
                                << "SocketException: refused";
        // Capitals make no difference for "network", in contrast to the timeout marker further
        // down.
        QTest::newRow("network any case") << "NETWORK unreachable"
                                          << "VL-AUTH-005"
                                          << ""
                                          << "NETWORK unreachable";
        QTest::newRow("timeout") << "TimeoutException after 0:00:10"
                                 << "VL-RELAY-004"
                                 << ""
                                 << "TimeoutException after 0:00:10";
        // The marker is the exception name as spelled in the row above. The plain word "timeout"
        // may occur in a normal sentence, which is then shown as it is.
        QTest::newRow("lower-case timeout is plain text") << "The timeout was short"
                                                          << "VL-PC-002"
                                                          << "The timeout was short"
                                                          << "The timeout was short";
        QTest::newRow("insecure state") << "StateError: Insecure agent URL blocked"
                                        << "VL-NET-003"
                                        << ""
                                        << "StateError: Insecure agent URL blocked";
        // "Insecure" alone is not enough for VL-NET-003; the row above also has "StateError" in
        // its text.
        QTest::newRow("insecure without state error") << "Insecure URL"
                                                      << "VL-PC-002"
                                                      << "Insecure URL"
                                                      << "Insecure URL";
        // Three blanks are trimmed to nothing, which leaves no title and no technical text, so the
        // row of the fallback code supplies the wording.
        QTest::newRow("empty") << "   "
                               << "VL-PC-002"
                               << ""
                               << "";
    }

    void classifiesText()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, technical);
        // The second argument is the code to use when no pattern matches, so VL-PC-002 in the
        // table means that the text was not recognised.
        const VelstromError error = VelstromError::fromText(text, QStringLiteral("VL-PC-002"));
        QCOMPARE(error.code(), code);
        const VelstromErrorCode row = VelstromErrorCode::lookup(code);
        QCOMPARE(error.title(), title.isEmpty() ? row.title : title);
        // Title and action change together: "The file is locked." comes with the generic action,
        // while the JSON rows keep both texts of their row.
        QCOMPARE(error.action(), title.isEmpty() ? row.action : kGenericAction);
        QCOMPARE(error.technical(), technical);
    }

    void classifiesCaughtObjects()
    {
        const VelstromError original = VelstromError::fromCode(QStringLiteral("VL-PAIR-004"), QStringLiteral("t"));
        // An error that is already classified passes through with its code and technical text, so
        // wrapping it again loses nothing.
        const VelstromError same = VelstromError::fromAny(std::make_exception_ptr(original));
        QCOMPARE(same.code(), QStringLiteral("VL-PAIR-004"));
        QCOMPARE(same.technical(), QStringLiteral("t"));

        // An auth exception is a sign-in failure even when its message looks like something else.
        const VelstromError auth = VelstromError::fromAny(std::make_exception_ptr(
            AccountAuthError(QStringLiteral("too-many-requests"), QStringLiteral("network busy"))));
        // As plain text "network busy" would match the network marker and give VL-AUTH-005; the
        // exception type is considered first.
        QCOMPARE(auth.code(), QStringLiteral("VL-AUTH-003"));
        QCOMPARE(auth.technical(), QStringLiteral("network busy"));

        // The message has no timeout marker in it, so the code has to come from the Kind and not
        // from the text.
        const VelstromError timeout = VelstromError::fromAny(
            std::make_exception_ptr(NetworkError(NetworkError::Kind::Timeout, QStringLiteral("no answer in 10 s"))));
        QCOMPARE(timeout.code(), QStringLiteral("VL-RELAY-004"));

        const VelstromError refused = VelstromError::fromAny(std::make_exception_ptr(
            NetworkError(NetworkError::Kind::ConnectionRefused, QStringLiteral("Connection refused"))));
        QCOMPARE(refused.code(), QStringLiteral("VL-AUTH-005"));

        // The message says "Insecure" but not "StateError", which as plain text would fall to the
        // fallback code. Here the exception type supplies the missing half.
        const VelstromError insecure = VelstromError::fromAny(
            std::make_exception_ptr(StateError(QStringLiteral("Insecure agent URL blocked: http://10.0.0.2:5000"))));
        QCOMPARE(insecure.code(), QStringLiteral("VL-NET-003"));

        // The fallback code applies to ordinary exceptions too, and after the prefix is removed
        // the text follows the same title rule as in fromText.
        const VelstromError plain = VelstromError::fromAny(
            runtimeError(QStringLiteral("Exception: Name is taken")), QStringLiteral("VL-AUTH-007"));
        QCOMPARE(plain.code(), QStringLiteral("VL-AUTH-007"));
        QCOMPARE(plain.title(), QStringLiteral("Name is taken"));
        QCOMPARE(plain.action(), kGenericAction);

        // Any type can be thrown in C++. An int has no what() to read, so only the generic code
        // and title are left.
        const VelstromError unknownObject = VelstromError::fromAny(std::make_exception_ptr(42));
        QCOMPARE(unknownObject.code(), QStringLiteral("VL-GEN-001"));
        QCOMPARE(unknownObject.title(), QStringLiteral("Something went wrong"));

        // std::rethrow_exception requires a non-null pointer, so an empty one cannot be examined
        // by rethrowing and must give the general code directly.
        QCOMPARE(VelstromError::fromAny(std::exception_ptr()).code(), QStringLiteral("VL-GEN-001"));
    }

    void htmlBodies_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("isHtml");
        QTest::newRow("leading blanks") << "  \n <!DOCTYPE html><html></html>" << true;
        // The tag does not have to come first: a proxy may put plain words before the page, and
        // upper-case tags count as well.
        QTest::newRow("upper-case html inside") << "Proxy says: <HTML><body>x" << true;
        QTest::newRow("any tag") << "<div>" << true;
        // Blank and empty bodies are not HTML and give no error, just like the JSON row below.
        QTest::newRow("blanks only") << " \n\t " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("json") << "{\"ok\":true}" << false;
    }

    void htmlBodies()
    {
        QFETCH(QString, body);
        QFETCH(bool, isHtml);
        // Returns an optional: an error if the body looks like HTML, and nothing otherwise, which
        // leaves the decision about other bodies to the caller.
        const auto error = VelstromError::fromNonJsonBody(body);
        QCOMPARE(error.has_value(), isHtml);
        // An empty optional must not be dereferenced. The QCOMPARE above has already returned if
        // has_value() and isHtml disagree, so testing isHtml is enough.
        if (isHtml) {
            QCOMPARE(error->code(), QStringLiteral("VL-RELAY-001"));
            QCOMPARE(error->technical(), body); // as received, blanks included
        }
        // The same body as UTF-8 bytes must give the same verdict, which keeps the QString and
        // QByteArray forms in step.
        QCOMPARE(VelstromError::fromNonJsonBody(body.toUtf8()).has_value(), isHtml);
    }
};

QTEST_GUILESS_MAIN(TestVelstromError)
#include "test_velstrom_error.moc"
