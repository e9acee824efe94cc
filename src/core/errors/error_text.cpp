/*
 * Converts exceptions to text and judges such text. textForm puts a recognisable name in front of
 * the message, and VelstromError::fromText later searches for those same names, so the two must
 * change together. The other functions tell backend failures and technical output apart from
 * sentences a user may read.
 */
#include "core/errors/error_text.h"

#include "core/errors/account_auth_error.h"
#include "core/errors/velstrom_error.h"
#include "core/http_client.h"
#include "core/velstrom_env.h"

#include <QRegularExpression>

namespace velstrom::ErrorText {

namespace {

// Markers of technical text, each at a word boundary, any letter case: the
// words stack trace, the library prefixes our own native stack traces show
// (the C++ runtime and Qt), Dart-style "package:" frames and a "#0 " frame.
const QRegularExpression &technicalMarkers()
{
    // A lookbehind is used instead of \b because "#" is not a word character. "mypackage:" does
    // not match, and "#0 " needs its trailing blank, so "#01" does not match either.
    static const QRegularExpression markers(
        QStringLiteral(R"((?<!\w)stack\s+trace(?!\w)|(?<!\w)libstdc\+\+|(?<!\w)libQt6|(?<!\w)package:|(?<!\w)#0 )"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return markers;
}

} // namespace

QString textForm(const std::exception_ptr &error)
{
    if (!error)
        return {};
    // Handlers are tried in order, so std::exception has to stay below the specific types.
    // VelstromError derives from it and would otherwise be reduced to what(), which is its bare
    // code.
    try {
        std::rethrow_exception(error);
    } catch (const VelstromError &e) {
        return e.hasTechnical() ? e.code() + QStringLiteral(": ") + e.technical() : e.code();
    } catch (const AccountAuthError &e) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the auth code is
        // left alone.
        return QStringLiteral("[firebase_auth/%1] %2").arg(e.authCode(), e.authMessage());
    } catch (const NetworkError &e) {
        // Every kind but Timeout is named SocketException, which fromText maps to the no-internet
        // code.
        const QString name = e.kind() == NetworkError::Kind::Timeout ? QStringLiteral("TimeoutException")
                                                                     : QStringLiteral("SocketException");
        return name + QStringLiteral(": ") + e.message();
    } catch (const StateError &e) {
        return QStringLiteral("StateError: ") + e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

// Only a prefix at the very start is cut, and only once: "Exception: Code expired " gives "Code
// expired", while "SocketException: x" stays whole.
QString withoutExceptionPrefix(const QString &text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    if (text.startsWith(prefix))
        return text.mid(prefix.size()).trimmed();
    return text.trimmed();
}

bool namesBackendFunctionsFailure(const QString &text)
{
    const QString lower = text.toLower();
    // Markers must be lower-case, as they are compared with the lowered text.
    static const QStringList markers = {
        QStringLiteral("cloudfunctions"),
        QStringLiteral("firebase functions"),
        QStringLiteral("firebase_functions"),
        QStringLiteral("functions/internal"),
        QStringLiteral("functions/"),
        QStringLiteral("internal-error"),
        QStringLiteral("[firebase"),
    };
    for (const QString &marker : markers) {
        if (lower.contains(marker))
            return true;
    }
    // Also accepts a raw JSON error body: {"error":"x"} counts, {"status":1} does not.
    return text.trimmed().startsWith(u'{') && lower.contains(QStringLiteral("\"error\""));
}

bool isPlainUserText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(u'{') || t.startsWith(u'['))
        return false;
    if (t.contains(QStringLiteral("cloudfunctions.net")))
        return false;
    // Measured after trimming, in UTF-16 units: 180 still passes, 181 does not.
    if (t.size() > kMaxUserTextLength)
        return false;
    return !technicalMarkers().match(t).hasMatch();
}

} // namespace velstrom::ErrorText
