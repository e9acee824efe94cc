/*
 * Takes a TOTP challenge from the raised resolver to a yes or no. resolveChallenge() asks the
 * prompt for a code, submits it and, on a refusal, shows the text from friendlyError() as a toast
 * and asks again. The static helpers apply the code rules to typed text and touch no state.
 */
#include "account/signin/mfa_service.h"

#include "account/signin/sign_in_log.h"
#include "cloud/auth_exception.h"
#include "cloud/cloud_account.h"
#include "core/l10n/velstrom_strings.h"
#include "ui/velstrom_toast.h"

#include <QCoroTask>

namespace velstrom {

namespace {
constexpr qsizetype kMinCodeLength = 6;
constexpr qsizetype kMaxCodeLength = 8;

// QChar::isDigit() would also accept the digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

MfaService::MfaService(CloudAccount *account, VelstromToast *toasts, const VelstromStrings *strings, QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_toasts(toasts)
    , m_strings(strings)
{
}

std::optional<QString> MfaService::normalizeCode(const QString &input)
{
    QString code;
    for (const QChar c : input) {
        if (c.isSpace())
            continue; // a pasted "123 456", tabs or no-break spaces included
        if (!isAsciiDigit(c))
            return std::nullopt;
        code.append(c);
    }
    // Counted without the blanks: "12 345" is six characters but five digits, so it is refused.
    if (code.size() < kMinCodeLength)
        return std::nullopt;
    return code;
}

// Drops stray characters where normalizeCode() refuses the whole input: "12a-345 6789" becomes
// "12345678", the ninth digit being cut.
QString MfaService::codeFieldText(const QString &input)
{
    QString digits;
    for (const QChar c : input) {
        if (isAsciiDigit(c) && digits.size() < kMaxCodeLength)
            digits.append(c);
    }
    return digits;
}

QString MfaService::friendlyError(const std::exception_ptr &error) const
{
    const VelstromStrings strings = m_strings ? *m_strings : VelstromStrings::current();
    try {
        // Rethrowing is how an exception_ptr is inspected. A null one, or another exception type,
        // ends at the general setup message.
        if (error)
            std::rethrow_exception(error);
    } catch (const AccountAuthError &authError) {
        const QString code = authError.authCode();
        if (code == u"requires-recent-login")
            return strings.tr(QStringLiteral("mfa_requires_recent_login"));
        if (code == u"invalid-verification-code" || code == u"invalid-verification-id")
            return strings.tr(QStringLiteral("mfa_invalid_code"));
        if (code == u"second-factor-already-in-use")
            return strings.tr(QStringLiteral("mfa_already_enrolled"));
        // A code without its own text shows the service's message, unless that is blank.
        const QString message = authError.authMessage().trimmed();
        return message.isEmpty() ? strings.tr(QStringLiteral("mfa_setup_failed")) : message;
    } catch (...) {
    }
    return strings.tr(QStringLiteral("mfa_setup_failed"));
}

QCoro::Task<bool> MfaService::resolveChallenge(
    QPointer<QObject> screen, MfaChallengePrompt *prompt, MultiFactorResolver resolver)
{
    const QList<MultiFactorHint> hints = resolver.hintsFor(QStringLiteral("totp"));
    if (hints.isEmpty() || !prompt)
        co_return false;
    // With several TOTP enrollments the first one is used.
    const QString enrollmentId = hints.first().uid;
    // The service may be destroyed while this coroutine is suspended, so the loop works on local
    // copies instead of members.
    CloudAccount *account = m_account;
    QPointer<VelstromToast> toasts = m_toasts;
    QPointer<MfaService> self(this);

    while (screen) {
        const std::optional<QString> entered = co_await prompt->askForCode();
        if (!entered)
            co_return false;
        const QString code = entered->trimmed();
        // A short entry ends the challenge just as cancelling does, without another try.
        if (code.size() < kMinCodeLength)
            co_return false;
        std::exception_ptr failure;
        try {
            co_await account->resolveTotpSignIn(resolver, enrollmentId, code);
            co_return true;
        } catch (...) {
            failure = std::current_exception();
        }
        // Must precede friendlyError(), which reads members of a service that may be gone by now.
        if (!screen || !self)
            co_return false;
        const QString message = friendlyError(failure);
        qCDebug(lcSignIn) << "second factor refused; asking again";
        // The toast is not awaited, so the prompt asks again while it is still showing.
        if (toasts)
            QCoro::connect(toasts->show(message, VelstromToast::Kind::Error), toasts.data(), [] {});
    }
    co_return false;
}

} // namespace velstrom
