/*
 * Defines the sign-in logging category, which by default prints warnings and above.
 */
#include "account/signin/sign_in_log.h"

namespace velstrom {

Q_LOGGING_CATEGORY(lcSignIn, "velstrom.signin", QtWarningMsg)

} // namespace velstrom
