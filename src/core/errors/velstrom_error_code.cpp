/*
 * Holds the table of support codes and turns a row into displayable text. A lookup finds the row,
 * translates its title key and picks the action from one of three sources: a translated key, a
 * literal text or a sentence built from the deployment's addresses. Those addresses are state
 * shared by the whole process, set separately from the lookups. The last row doubles as the answer
 * for unknown codes.
 */
#include "core/errors/velstrom_error_code.h"

#include <array>

namespace velstrom {

namespace {

// titleKey is always a translation key, while action is literal text that is not translated. A row
// with neither action nor actionKey gets the relay sentence built at run time; VL-RELAY-001 is the
// one that does.
struct Row {
    const char16_t *code;
    const char16_t *titleKey;
    const char16_t *action; // shown as written
    const char16_t *actionKey = nullptr; // when set, looked up instead of action
};

// Three actions write Wi‑Fi with a non-breaking hyphen (U+2011).
constexpr std::array<Row, 26> kRows = {{
    {u"VL-RELAY-001", u"relay_sent_an_invalid_response", nullptr},
    {u"VL-RELAY-002", u"your_pc_is_not_connected_to_the_relay",
        u"Open Velstrom on your PC and make sure the relay tunnel is running. See relay setup in the Velstrom docs."},
    {u"VL-RELAY-003", u"relay_is_not_responding", u"Check your internet connection and try again in a moment."},
    {u"VL-RELAY-004", u"relay_request_timed_out", u"Your connection may be slow. Try again on Wi\u2011Fi."},
    {u"VL-NET-001", u"no_internet_connection", u"Turn on Wi\u2011Fi or mobile data, then try again."},
    {u"VL-NET-002", u"cant_reach_your_pc", nullptr, u"your_pc_may_be_off_tap_wake_pc_or_turn_it_on"},
    {u"VL-NET-003", u"insecure_connection_blocked", u"Use an https:// URL for your PC tunnel."},
    {u"VL-NET-004", u"connection_refused", u"Open Velstrom on your PC and check the tunnel URL."},
    {u"VL-PAIR-001", u"that_pairing_code_didnt_work", nullptr,
        u"check_the_6_digit_code_on_your_pc_or_create_a_new_one"},
    {u"VL-PAIR-002", u"cloud_pairing_is_unavailable",
        u"Check internet, refresh the 6-digit code on your PC, then try again."},
    {u"VL-PAIR-003", u"connection_test_failed", u"Open Velstrom on your PC, then pair with the 6-digit code only."},
    {u"VL-PAIR-004", u"pairing_timed_out", u"Keep Velstrom open on your PC and try again."},
    {u"VL-PC-001", u"pc_is_off", u"Open Velstrom on your Windows PC and keep it running. No tunnel URL is needed."},
    {u"VL-PC-002", u"pc_returned_an_error", u"Restart Velstrom on your desktop and try again."},
    {u"VL-AI-001", u"orvo_ai_is_busy_right_now",
        u"The AI provider is overloaded (high demand). Wait a few seconds and try again. Quick commands like cpu, ram, "
        u"open chrome still work."},
    {u"VL-AI-003", u"orvo_ai_is_not_configured",
        u"Cloud AI keys are missing. Contact support if this keeps happening."},
    {u"VL-AUTH-001", u"session_expired", u"Sign out and sign back in."},
    {u"VL-AUTH-002", u"google_sign_in_did_not_work", u"Try again, or use email and password instead."},
    {u"VL-AUTH-003", u"could_not_sign_in_with_email", u"Check your email and password, then try again."},
    {u"VL-AUTH-004", u"that_email_is_already_in_use", u"Try Sign In instead, or use a different email."},
    {u"VL-AUTH-005", u"no_internet_connection", u"Check Wi\u2011Fi or mobile data, then try again."},
    {u"VL-AUTH-006", u"too_many_sign_in_attempts", u"Wait a few minutes, then try again."},
    {u"VL-AUTH-007", u"could_not_link_this_computer", u"Generate a new code on your PC and try again."},
    {u"VL-AUTH-008", u"sign_in_was_cancelled", u"Open sign-in again when you are ready."},
    {u"VL-FUNC-001", u"velstrom_sign_in_service_is_unavailable", u"Check your internet and try again in a moment."},
    {u"VL-GEN-001", u"something_went_wrong", u"Try again. If it keeps happening, contact support with the code below."},
}};

struct Origins {
    QString app;
    QString relay;
};

// Created empty on first use, so lookups work before any origins are set. Access is not locked, so
// set the origins before other threads look up errors.
Origins &deploymentOrigins()
{
    static Origins origins;
    return origins;
}

// Steers the user from the relay's address back to the app's own address.
QString relayHtmlAction()
{
    const Origins &origins = deploymentOrigins();
    // With either origin unset the sentence below would have a gap in it, so a wording without
    // addresses is used.
    if (origins.app.isEmpty() || origins.relay.isEmpty()) {
        return QStringLiteral("Hard-refresh the Velstrom web app (Ctrl+Shift+R). Do not open the relay address in a "
                              "browser, only the app's own address.");
    }
    // %1 occurs twice and both places are filled. With app origin A and relay origin R the text
    // names A, warns against opening R, and ends in "only A."
    return QStringLiteral("Hard-refresh the Velstrom web app at %1 (Ctrl+Shift+R). Do not open %2 in a browser, "
                          "only %1.")
        .arg(origins.app, origins.relay);
}

// Compares exactly, letter case included, so "vl-net-001" is unknown. The returned reference
// points into the constant table and stays valid.
const Row &rowFor(const QString &code)
{
    for (const Row &row : kRows) {
        if (code == QStringView(row.code))
            return row;
    }
    // VL-GEN-001 has to remain the last row, so new rows go above it. The array size must grow
    // with them exactly: a size too large would leave an empty row at the end, and that would be
    // returned here.
    return kRows.back();
}

} // namespace

VelstromErrorCode VelstromErrorCode::lookup(const QString &code)
{
    // Asks for the current strings on each call and keeps no result, so only errors built after a
    // language switch show the new language.
    return lookup(code, VelstromStrings::current());
}

VelstromErrorCode VelstromErrorCode::lookup(const QString &code, const VelstromStrings &strings)
{
    const Row &row = rowFor(code);
    VelstromErrorCode result;
    result.code = QString::fromUtf16(row.code);
    result.title = strings.tr(QString::fromUtf16(row.titleKey));
    // The key wins over the literal. VL-NET-002 has a key and is translated, VL-NET-001 has a
    // literal and is shown as written, and VL-RELAY-001 has neither and falls through to
    // relayHtmlAction().
    if (row.actionKey)
        result.action = strings.tr(QString::fromUtf16(row.actionKey));
    else if (row.action)
        result.action = QString::fromUtf16(row.action);
    else
        result.action = relayHtmlAction();
    return result;
}

void VelstromErrorCode::setDeploymentOrigins(const QString &appOrigin, const QString &relayOrigin)
{
    // Affects later lookups only; errors that already exist hold their own copy of the action
    // text.
    deploymentOrigins() = {appOrigin, relayOrigin};
}

QStringList VelstromErrorCode::allCodes()
{
    QStringList codes;
    for (const Row &row : kRows)
        codes << QString::fromUtf16(row.code);
    return codes;
}

QString VelstromErrorCode::genericAction()
{
    // Reads the literal directly, so the last row must keep its action text. If it moved to an
    // actionKey, lookup() would still work but this would return an empty string.
    return QString::fromUtf16(kRows.back().action);
}

} // namespace velstrom
