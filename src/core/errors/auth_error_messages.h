#pragma once

#include "core/errors/account_auth_error.h"
#include "core/errors/velstrom_error.h"

#include <exception>

namespace velstrom {

// Sign-in failures turned into coded messages. Technical text is always the
// underlying message.
VelstromError authErrorFromFirebase(const AccountAuthError &exception);
VelstromError authErrorFromFirebase(const QString &authCode, const QString &message);
VelstromError googleSignInError(const std::exception_ptr &error);
VelstromError appleSignInError(const std::exception_ptr &error);
VelstromError discordSignInError(const std::exception_ptr &error);

} // namespace velstrom
