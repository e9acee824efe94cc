#pragma once

#include "cloud/multi_factor_resolver.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace velstrom {

// A failed account operation, with the account service's error code in the
// client form ("wrong-password", "network-request-failed", ...). A sign-in
// that needs a second factor fails with "multi-factor-auth-required" and
// carries the resolver.
class AuthException : public std::runtime_error {
public:
    AuthException(QString code, QString message);

    QString code() const { return m_code; }
    QString message() const { return m_message; }
    const std::optional<MultiFactorResolver> &resolver() const { return m_resolver; }

    // The exception for an error answer of the account service: the error
    // body's message code mapped to a client code, with any detail after " : ".
    static AuthException fromErrorResponse(int status, const QByteArray &body);
    // The client code for a service message code such as "EMAIL_EXISTS".
    static QString codeForServerMessage(const QString &serverCode);
    static AuthException multiFactorRequired(MultiFactorResolver resolver);
    static AuthException networkFailure(const QString &detail);

private:
    QString m_code;
    QString m_message;
    std::optional<MultiFactorResolver> m_resolver;
};

} // namespace velstrom
