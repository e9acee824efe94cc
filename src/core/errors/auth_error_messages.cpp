/*
 * Turns sign-in failures into VelstromError values whose wording fits the provider and the cause.
 * Auth exceptions carry a code that is looked up in one table; other exceptions are flattened to
 * text, lower-cased and searched for telltale words. Google, Apple and Discord each have an entry
 * point that tries the auth exception first, then its own words, and hands the rest to
 * VelstromError::fromAny with VL-AUTH-002 as the fallback. The word tests run in a fixed order and
 * the first hit decides, so moving one changes the result for texts that match several.
 */
#include "core/errors/auth_error_messages.h"

#include "core/errors/error_text.h"

#include <QStringList>

#include <initializer_list>

namespace velstrom {

namespace {

// Ties one or more auth codes to a support code. For example, too-many-requests has neither title
// nor action here, so the user sees both texts of the VL-AUTH-006 row.
struct AuthRow {
    QStringList exceptionCodes;
    QString code;
    QString title; // null: the row's own
    QString action;
};

// Built on the first call and shared afterwards. An auth code belongs in one row only: the search
// stops at its first hit, so a repeat further down would have no effect.
const QList<AuthRow> &authRows()
{
    static const QList<AuthRow> rows = {
        {{QStringLiteral("invalid-credential"), QStringLiteral("wrong-password")}, QStringLiteral("VL-AUTH-003"),
            QStringLiteral("Wrong email or password"),
            QStringLiteral("Check your details, or tap Sign Up to create a new account.")},
        {{QStringLiteral("user-not-found")}, QStringLiteral("VL-AUTH-003"),
            QStringLiteral("No account with this email"), QStringLiteral("Tap Sign Up to create one.")},
        {{QStringLiteral("email-already-in-use")}, QStringLiteral("VL-AUTH-004"), {}, {}},
        {{QStringLiteral("invalid-email")}, QStringLiteral("VL-AUTH-003"), QStringLiteral("Invalid email address"),
            QStringLiteral("Enter a valid email and try again.")},
        {{QStringLiteral("weak-password")}, QStringLiteral("VL-AUTH-003"), QStringLiteral("Password is too short"),
            QStringLiteral("Use at least 6 characters.")},
        {{QStringLiteral("too-many-requests")}, QStringLiteral("VL-AUTH-006"), {}, {}},
        {{QStringLiteral("network-request-failed")}, QStringLiteral("VL-AUTH-005"), {}, {}},
        {{QStringLiteral("user-disabled")}, QStringLiteral("VL-AUTH-001"), QStringLiteral("This account is disabled"),
            QStringLiteral("Contact support if you need help.")},
        {{QStringLiteral("account-exists-with-different-credential")}, QStringLiteral("VL-AUTH-004"),
            QStringLiteral("This email uses a different sign-in method"),
            QStringLiteral("Try email and password, or the method you used before.")},
        {{QStringLiteral("missing-id-token")}, QStringLiteral("VL-AUTH-002"), {}, {}},
        {{QStringLiteral("desktop-google-not-configured")}, QStringLiteral("VL-AUTH-002"),
            QStringLiteral("Google sign-in is not available here"),
            QStringLiteral("Use email and password, or link with your phone.")},
        {{QStringLiteral("desktop-browser-failed"), QStringLiteral("desktop-oauth-denied"),
             QStringLiteral("desktop-oauth-state"), QStringLiteral("desktop-oauth-timeout")},
            QStringLiteral("VL-AUTH-008"), QStringLiteral("Google sign-in did not finish"),
            QStringLiteral("Try again, or use email and password.")},
        {{QStringLiteral("desktop-token-exchange"), QStringLiteral("desktop-no-id-token")},
            QStringLiteral("VL-AUTH-002"), {}, {}},
        {{QStringLiteral("discord-not-configured"), QStringLiteral("discord-bad-session")},
            QStringLiteral("VL-AUTH-002"), QStringLiteral("Discord sign-in is not available yet"),
            QStringLiteral("Use Google, Apple, or email for now.")},
        {{QStringLiteral("discord-browser-failed"), QStringLiteral("discord-oauth-denied"),
             QStringLiteral("discord-oauth-timeout")},
            QStringLiteral("VL-AUTH-008"), QStringLiteral("Discord sign-in did not finish"),
            QStringLiteral("Try again, or use another sign-in method.")},
        {{QStringLiteral("internal-error")}, QStringLiteral("VL-FUNC-001"), {}, {}},
        {{QStringLiteral("operation-not-allowed")}, QStringLiteral("VL-AUTH-003"),
            QStringLiteral("This sign-in method is not enabled"), QStringLiteral("Try email and password instead.")},
    };
    return rows;
}

// Needles must be written in lower case, since callers pass lowered text and the search itself is
// case-sensitive.
bool containsAny(const QString &lower, std::initializer_list<const char16_t *> needles)
{
    for (const char16_t *needle : needles) {
        if (lower.contains(QStringView(needle)))
            return true;
    }
    return false;
}

VelstromError withTexts(const QString &code, const QString &title, const QString &action, const QString &technical)
{
    return VelstromError::fromCode(code, ErrorOverrides {title, action, technical});
}

// Step 1 of the Google and Apple mappings; empty when error is not an auth exception.
std::optional<VelstromError> fromProviderAuthException(const std::exception_ptr &error)
{
    // Rethrowing is how the type behind an exception_ptr is reached. The pointer must not be null,
    // which both callers rule out beforehand.
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError &e) {
        // In the table invalid-credential reads "Wrong email or password", which does not fit a
        // provider sign-in. Here both codes get VL-AUTH-002 with that row's own texts; the other
        // auth codes go through the table.
        if (e.authCode() == u"invalid-credential" || e.authCode() == u"account-exists-with-different-credential")
            return VelstromError::fromCode(QStringLiteral("VL-AUTH-002"), e.authMessage());
        return authErrorFromFirebase(e);
    } catch (...) {
        // The caller goes on to its word tests with the same exception_ptr, which a rethrow does
        // not use up.
        return std::nullopt;
    }
}

} // namespace

VelstromError authErrorFromFirebase(const AccountAuthError &exception)
{
    return authErrorFromFirebase(exception.authCode(), exception.authMessage());
}

// Codes are compared exactly, letter case included. For example, weak-password gives VL-AUTH-003
// titled "Password is too short", while a code without a row gives VL-AUTH-003 with its standard
// texts.
VelstromError authErrorFromFirebase(const QString &authCode, const QString &message)
{
    for (const AuthRow &row : authRows()) {
        if (row.exceptionCodes.contains(authCode))
            return withTexts(row.code, row.title, row.action, message);
    }
    return VelstromError::fromCode(QStringLiteral("VL-AUTH-003"), message);
}

VelstromError googleSignInError(const std::exception_ptr &error)
{
    // Settled first because a null pointer must not be rethrown. fromAny accepts null and ends at
    // VL-AUTH-002 with that row's texts.
    if (!error)
        return VelstromError::fromAny(error, QStringLiteral("VL-AUTH-002"));
    if (auto mapped = fromProviderAuthException(error))
        return *mapped;
    const QString text = ErrorText::textForm(error);
    const QString lower = text.toLower();
    // Cancellation is tested before the network because one text can hold both words:
    // "SocketException: Cancelled" contains "socket" but has to come out as VL-AUTH-008.
    if (containsAny(lower,
            {u"canceled", u"cancelled", u"popup_closed", u"popup-closed", u"apiexception: 12501",
                u"statuscode: 12501"})) {
        return withTexts(QStringLiteral("VL-AUTH-008"), QStringLiteral("Google sign-in was cancelled"),
            QStringLiteral("Tap Google again when you are ready."), text);
    }
    if (containsAny(lower, {u"network", u"socket"}))
        return VelstromError::fromCode(QStringLiteral("VL-AUTH-005"), text);
    if (containsAny(lower, {u"apiexception: 10", u"api_exception: 10", u"statuscode: 10", u"developer_error"})) {
        return withTexts(QStringLiteral("VL-AUTH-002"),
            QStringLiteral("Google sign-in is not set up for this app build"),
            QStringLiteral("Update Velstrom, or use email and password."), text);
    }
    // fromAny starts from the exception again, not from the text, so a VelstromError that matched
    // no needle keeps its own code. A text such as "TimeoutException: no answer" becomes
    // VL-RELAY-004 there.
    return VelstromError::fromAny(error, QStringLiteral("VL-AUTH-002"));
}

// Follows the same steps as googleSignInError with Apple's own words, plus a test for devices or
// builds without Apple sign-in.
VelstromError appleSignInError(const std::exception_ptr &error)
{
    if (!error)
        return VelstromError::fromAny(error, QStringLiteral("VL-AUTH-002"));
    if (auto mapped = fromProviderAuthException(error))
        return *mapped;
    const QString text = ErrorText::textForm(error);
    const QString lower = text.toLower();
    if (containsAny(lower, {u"canceled", u"cancelled", u"authorizationerrorcode.canceled"})) {
        return withTexts(QStringLiteral("VL-AUTH-008"), QStringLiteral("Apple sign-in was cancelled"),
            QStringLiteral("Tap Continue with Apple when you are ready."), text);
    }
    // Runs ahead of the network test, so a text that matches both is reported as missing support.
    if (containsAny(lower, {u"notsupported", u"not available"})) {
        return withTexts(QStringLiteral("VL-AUTH-002"), QStringLiteral("Sign in with Apple is not available"),
            QStringLiteral("Use email and password, or Continue with Google."), text);
    }
    if (containsAny(lower, {u"network", u"socket"}))
        return VelstromError::fromCode(QStringLiteral("VL-AUTH-005"), text);
    return VelstromError::fromAny(error, QStringLiteral("VL-AUTH-002"));
}

VelstromError discordSignInError(const std::exception_ptr &error)
{
    if (!error)
        return VelstromError::fromAny(error, QStringLiteral("VL-AUTH-002"));
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError &e) {
        // Unlike Google and Apple, Discord sends every auth code straight to the table:
        // invalid-credential becomes VL-AUTH-003 here, not VL-AUTH-002. The discord-* codes have
        // rows of their own there.
        return authErrorFromFirebase(e);
    } catch (...) {
    }
    // Exceptions of other types end up here and are judged by their text alone.
    const QString text = ErrorText::textForm(error);
    const QString lower = text.toLower();
    // The short needle "cancel" covers "canceled", "cancelled" and "cancellation" alike, and a
    // refusal counts as a cancel too.
    if (containsAny(lower, {u"cancel", u"denied"})) {
        return withTexts(QStringLiteral("VL-AUTH-008"), QStringLiteral("Discord sign-in was cancelled"),
            QStringLiteral("Tap Discord again when you are ready."), text);
    }
    if (containsAny(lower, {u"network", u"socket"}))
        return VelstromError::fromCode(QStringLiteral("VL-AUTH-005"), text);
    return VelstromError::fromAny(error, QStringLiteral("VL-AUTH-002"));
}

} // namespace velstrom
