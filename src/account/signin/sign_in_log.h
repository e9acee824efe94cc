#pragma once

#include <QLoggingCategory>

namespace velstrom {

// Sign-in flows. Codes, tokens and PKCE verifiers never reach this category.
Q_DECLARE_LOGGING_CATEGORY(lcSignIn)

} // namespace velstrom
