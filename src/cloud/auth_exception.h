#pragma once

#include "cloud/multi_factor_resolver.h"
#include "core/errors/account_auth_error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velstrom {

// A failed account operation, with the account service's error code in the
// client form ("wrong-password", "network-request-failed", ...). A sign-in
// that needs a second factor fails with "multi-factor-auth-required" and
// carries the resolver. Core's error classification recognises it through
// its base.
class AuthException : public AccountAuthError {
public:
    AuthException(QString code, QString message);

    QString code() const { return authCode(); }
    QString message() const { return authMessage(); }
    const std::optional<MultiFactorResolver> &resolver() const { return m_resolver; }

    // The exception for an error answer of the account service: the error
    // body's message code mapped to a client code, with any detail after " : ".
    static AuthException fromErrorResponse(int status, const QByteArray &body);
    // The client code for a service message code such as "EMAIL_EXISTS".
    static QString codeForServerMessage(const QString &serverCode);
    static AuthException multiFactorRequired(MultiFactorResolver resolver);
    static AuthException networkFailure(const QString &detail);

private:
    std::optional<MultiFactorResolver> m_resolver;
};

} // namespace velstrom
