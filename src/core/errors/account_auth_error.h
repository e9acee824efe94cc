#pragma once

#include <QString>

#include <stdexcept>

namespace velstrom {

// What every failure of the account service or of our own browser sign-in
// flows has in common: the service's error code ("wrong-password",
// "desktop-oauth-denied") and its message. The account client's exception
// derives from this so error classification can recognise it here in core.
class AccountAuthError : public std::runtime_error {
public:
    AccountAuthError(QString code, QString message)
        : std::runtime_error(message.toStdString())
        , m_code(std::move(code))
        , m_message(std::move(message))
    {
    }
    QString authCode() const { return m_code; }
    QString authMessage() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

} // namespace velstrom
