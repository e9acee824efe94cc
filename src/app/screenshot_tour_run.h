#pragma once

#include <QString>

class QApplication;

namespace velstrom {

// `velstrom --screenshot-tour DIR`: builds the services over a throw-away
// preference file, renders the tour offscreen-capable into DIR and returns
// the process exit code.
int runScreenshotTour(QApplication &app, const QString &directory);

} // namespace velstrom
