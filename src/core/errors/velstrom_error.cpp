/*
 * Builds the error value shown to users, from a support code, a caught exception or plain text.
 * Each route ends in fromCode, which takes the code's row from the table and lays any overrides on
 * top. The text rules run from specific to general, and the caller's fallback code applies only
 * when none of the specific ones match.
 */
#include "core/errors/velstrom_error.h"

#include "core/errors/account_auth_error.h"
#include "core/errors/error_text.h"

namespace velstrom {

VelstromError::VelstromError()
    : VelstromError(fromCode(ErrorCodes::generic))
{
}

// m_what is built from the member m_code, not from the parameter, which has been moved from by
// then. This relies on m_code being declared before m_what.
VelstromError::VelstromError(QString code, QString title, QString action, QString technical)
    : m_code(std::move(code))
    , m_title(std::move(title))
    , m_action(std::move(action))
    , m_technical(std::move(technical))
    , m_what(m_code.toStdString())
{
}

VelstromError VelstromError::fromCode(const QString &code, const QString &technical)
{
    return fromCode(code, ErrorOverrides {QString(), QString(), technical});
}

VelstromError VelstromError::fromCode(const QString &code, const ErrorOverrides &overrides)
{
    // The row's code is used from here on, not the argument, so an unknown code turns into
    // VL-GEN-001 together with its texts. An override that is empty but not null still replaces
    // the row's text.
    const VelstromErrorCode row = VelstromErrorCode::lookup(code);
    return VelstromError(row.code, overrides.title.isNull() ? row.title : overrides.title,
        overrides.action.isNull() ? row.action : overrides.action, overrides.technical);
}

VelstromError VelstromError::fromAny(const std::exception_ptr &error, const QString &fallbackCode)
{
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const VelstromError &e) {
            // Already classified, so it is returned as it is and fallbackCode plays no part.
            return e;
        } catch (const AccountAuthError &e) {
            // Handled here because the text form starts with "[firebase_auth/", which fromText
            // would take for a backend failure and report as VL-FUNC-001.
            return fromCode(ErrorCodes::authWrongCredentials, e.authMessage());
        } catch (...) {
        }
    }
    return fromText(ErrorText::textForm(error), fallbackCode);
}

VelstromError VelstromError::fromText(const QString &errorText, const QString &fallbackCode)
{
    const QString text = ErrorText::withoutExceptionPrefix(errorText);
    // Must stay first: a backend failure may also mention the network or a timeout, and would then
    // get one of the codes below.
    if (ErrorText::namesBackendFunctionsFailure(text))
        return fromCode(ErrorCodes::functionsUnavailable, text);
    if (text.contains(QStringLiteral("SocketException")) || text.toLower().contains(QStringLiteral("network")))
        return fromCode(ErrorCodes::authNoInternet, text);
    if (text.contains(QStringLiteral("Timeout")))
        return fromCode(ErrorCodes::relayTimeout, text);
    if (text.contains(QStringLiteral("StateError")) && text.contains(QStringLiteral("Insecure")))
        return fromCode(ErrorCodes::insecureConnection, text);
    // A readable sentence becomes the headline. "Exception: Name is taken" with fallback VL-PC-002
    // gives that code, the title "Name is taken" and the generic action, since the row's action
    // may not fit.
    if (ErrorText::isPlainUserText(text))
        return fromCode(fallbackCode, ErrorOverrides {text, VelstromErrorCode::genericAction(), text});
    return fromCode(fallbackCode, text);
}

std::optional<VelstromError> VelstromError::fromNonJsonBody(const QString &body)
{
    const QString probe = body.trimmed().toLower();
    if (probe.isEmpty())
        return std::nullopt;
    // Any body that starts with "<" counts, as does "<html" further in. The technical text keeps
    // the body as received, not the lowered copy.
    if (probe.startsWith(u'<') || probe.contains(QStringLiteral("<html")))
        return fromCode(ErrorCodes::relayHtml, body);
    return std::nullopt;
}

std::optional<VelstromError> VelstromError::fromNonJsonBody(const QByteArray &body)
{
    return fromNonJsonBody(QString::fromUtf8(body));
}

QString VelstromError::userMessage() const
{
    return m_title + u' ' + m_action;
}

QVariantMap VelstromError::toVariantMap() const
{
    return {
        {QStringLiteral("code"), m_code},
        {QStringLiteral("title"), m_title},
        {QStringLiteral("action"), m_action},
        {QStringLiteral("technical"), m_technical},
    };
}

} // namespace velstrom
