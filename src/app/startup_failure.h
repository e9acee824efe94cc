#pragma once

#include <QString>

namespace velstrom {

// Tells the user that start-up stopped and why: always on stderr, and in a
// dialog when a real display is available.
void reportStartupFailure(const QString &step, const QString &error);

} // namespace velstrom
