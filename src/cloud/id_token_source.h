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
    // A newly issued token, for a call the service refused because the
    // token it carried had expired or been revoked. Sources that cannot
    // renew give their current one.
    virtual QCoro::Task<std::optional<QString>> refreshedIdToken() { co_return co_await idToken(); }
};

} // namespace velstrom
