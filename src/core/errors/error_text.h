#pragma once

#include <QString>

#include <exception>

namespace velstrom::ErrorText {

// The text form of a caught error, named the way support recognises it:
// "SocketException: …", "TimeoutException: …", "StateError: …",
// "[firebase_auth/<code>] …", else the exception's own message. Empty for
// objects that are not std::exception.
QString textForm(const std::exception_ptr &error);

// The text after a leading "Exception: ", trimmed; else the whole text, trimmed.
QString withoutExceptionPrefix(const QString &text);

// The text names a failure of the backend functions.
bool namesBackendFunctionsFailure(const QString &text);

// The text is something a user may read as a headline, not technical output.
bool isPlainUserText(const QString &text);

inline constexpr qsizetype kMaxUserTextLength = 180;

} // namespace velstrom::ErrorText
