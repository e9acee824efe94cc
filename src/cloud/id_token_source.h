#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace velstrom {

// The signed-in account's ID token, for callers of the backend functions.
class IdTokenSource {
public:
    virtual ~IdTokenSource() = default;
    // The current user's ID token without a forced refresh; nothing when signed out.
    virtual QCoro::Task<std::optional<QString>> idToken() = 0;
};

} // namespace velstrom
