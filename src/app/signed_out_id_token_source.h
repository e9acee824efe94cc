#pragma once

#include "cloud/id_token_source.h"

namespace velstrom {

// The account source before anyone has signed in on this machine.
class SignedOutIdTokenSource final : public IdTokenSource {
public:
    QCoro::Task<std::optional<QString>> idToken() override { co_return std::nullopt; }
};

} // namespace velstrom
