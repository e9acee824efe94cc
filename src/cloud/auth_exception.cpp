/*
 * Turns failures of the account service into AuthExceptions with client codes. fromErrorResponse()
 * digs the message out of the error body, splits off its detail and has codeForServerMessage()
 * translate the rest; the other two factories set fixed codes. CloudAccount compares these codes
 * to decide whether to retry, fall back or drop the session, so changing a spelling here changes
 * that behaviour.
 */
#include "cloud/auth_exception.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace velstrom {

AuthException::AuthException(QString code, QString message)
    : AccountAuthError(std::move(code), std::move(message))
{
}

QString AuthException::codeForServerMessage(const QString &serverCode)
{
    // Listed are the codes for which the generic rule would give another name: EMAIL_EXISTS would
    // become "email-exists". USER_NOT_FOUND shares "user-token-expired" with TOKEN_EXPIRED, so
    // during a token refresh both end the session.
    static const QHash<QString, QString> known = {
        {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
        {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
        {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
        {QStringLiteral("PASSWORD_LOGIN_DISABLED"), QStringLiteral("operation-not-allowed")},
        {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
        {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
        {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-token-expired")},
        {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
        {QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), QStringLiteral("credential-already-in-use")},
        {QStringLiteral("INVALID_MFA_PENDING_CREDENTIAL"), QStringLiteral("invalid-multi-factor-session")},
        {QStringLiteral("MFA_ENROLLMENT_NOT_FOUND"), QStringLiteral("multi-factor-info-not-found")},
        {QStringLiteral("INVALID_CODE"), QStringLiteral("invalid-verification-code")},
    };
    const auto it = known.constFind(serverCode);
    if (it != known.constEnd())
        return *it;
    // Everything else follows the generic rule: lower case, "_" becomes "-".
    QString code = serverCode.toLower();
    // "INVALID_REFRESH_TOKEN" becomes "invalid-refresh-token" and "USER_DISABLED" becomes
    // "user-disabled"; the session check in CloudAccount depends on both.
    code.replace(u'_', u'-');
    return code;
}

AuthException AuthException::fromErrorResponse(int status, const QByteArray &body)
{
    // Each step yields an empty value when the JSON is broken or a field is absent, so an HTML
    // error page ends up as an empty message and is reported as "internal-error" with its HTTP
    // status.
    const QJsonObject error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toObject();
    const QString message = error.value(QStringLiteral("message")).toString().trimmed();
    if (message.isEmpty())
        return AuthException(QStringLiteral("internal-error"),
            QStringLiteral("Unexpected answer from the account service (HTTP %1)").arg(status));

    // "WEAK_PASSWORD : Too short" gives the code "weak-password" and the message "Too short"; the
    // 3 skips the separator. Without a separator the service code serves as the message too.
    const qsizetype split = message.indexOf(QStringLiteral(" : "));
    const QString serverCode = split >= 0 ? message.left(split).trimmed() : message;
    const QString detail = split >= 0 ? message.mid(split + 3).trimmed() : QString();
    return AuthException(codeForServerMessage(serverCode), detail.isEmpty() ? serverCode : detail);
}

AuthException AuthException::multiFactorRequired(MultiFactorResolver resolver)
{
    AuthException exception(
        QStringLiteral("multi-factor-auth-required"), QStringLiteral("A second factor is needed to finish signing in"));
    // The constructor takes only code and message, so the resolver is added afterwards; exceptions
    // made elsewhere have none.
    exception.m_resolver = std::move(resolver);
    return exception;
}

AuthException AuthException::networkFailure(const QString &detail)
{
    return AuthException(QStringLiteral("network-request-failed"), detail);
}

} // namespace velstrom
