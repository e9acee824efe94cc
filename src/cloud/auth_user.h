#pragma once

#include <QString>

namespace velstrom {

// The signed-in account as the account service describes it.
struct AuthUser {
    QString uid;
    QString email;
    QString displayName;
    QString photoUrl;
    bool emailVerified = false;

    friend bool operator==(const AuthUser &, const AuthUser &) = default;
};

} // namespace velstrom
