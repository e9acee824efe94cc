/*
 * Decides, from a passed-in form state, what the buttons say, when they are enabled and why the
 * e-mail form is refused, and also formats the countdown and normalizes language codes. The
 * functions keep no state between calls, so the caller must pass a current snapshot each time.
 */
#include "account/onboarding/onboarding_rules.h"

#include <QHash>
#include <QRegularExpression>

namespace velstrom::OnboardingRules {

namespace {

const QString kInvalidFormCode = QStringLiteral("VL-AUTH-003");

// The form problems share one code and differ only in the title and action that override its
// texts.
VelstromError formError(const QString &title, const QString &action)
{
    ErrorOverrides overrides;
    overrides.title = title;
    overrides.action = action;
    return VelstromError::fromCode(kInvalidFormCode, overrides);
}

} // namespace

bool isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@]+@[^@]+\\.[^@]+"));
    return pattern.match(email.trimmed()).hasMatch();
}

std::optional<VelstromError> emailAuthProblem(const OnboardingFormState &state)
{
    if (!isValidEmail(state.email))
        return formError(QStringLiteral("Invalid email address"), QStringLiteral("Enter a valid email and try again."));
    if (state.password.size() < 6)
        return formError(QStringLiteral("Password is too short"), QStringLiteral("Use at least 6 characters."));
    // Signing in has no second password field to compare, so the check applies to sign-up alone.
    if (!state.signInMode && state.confirm != state.password)
        return formError(
            QStringLiteral("Passwords do not match"), QStringLiteral("Re-enter your password in both fields."));
    return std::nullopt;
}

QString primaryLabelKey(const OnboardingFormState &state)
{
    switch (state.step) {
    case accountPage:
        return state.signInMode ? QStringLiteral("sign_in") : QStringLiteral("create_account");
    case readyPage:
        return QStringLiteral("start_using");
    default:
        return QStringLiteral("continue");
    }
}

bool primaryEnabled(const OnboardingFormState &state)
{
    switch (state.step) {
    case namePage:
        return !state.name.trimmed().isEmpty();
    case phonePage:
        return state.phonePaired || state.connectLater;
    case accountPage:
        // Looser than emailAuthProblem: "abc" as e-mail or two different passwords still enable
        // the button, and the reason appears on submit.
        return !state.email.trimmed().isEmpty() && state.password.size() >= 6
            && (state.signInMode || !state.confirm.isEmpty());
    default:
        return true;
    }
}

QString secondaryLabelKey(int step)
{
    return step == phonePage ? QStringLiteral("connect_later") : QString();
}

QString timerText(int seconds)
{
    // The clamps keep both parts at two digits: 75 gives "01:15", 6000 gives "99:00" and -5 gives
    // "00:00".
    const int minutes = std::clamp(seconds / 60, 0, 99);
    const int rest = std::clamp(seconds % 60, 0, 59);
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

QString canonicalLanguage(const QString &code)
{
    static const QHash<QString, QString> withdrawn = {
        {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")},
        {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
        {QStringLiteral("tl"), QStringLiteral("fil")},
    };
    // Lower-casing and cutting come before the lookup because the table holds bare lower-case
    // codes: "iw_IL" becomes "iw" and then "he", while "pt-BR" becomes "pt" and is returned as it
    // is.
    QString language = code.trimmed().toLower();
    const qsizetype cut = language.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0)
        language.truncate(cut);
    return withdrawn.value(language, language);
}

} // namespace velstrom::OnboardingRules
