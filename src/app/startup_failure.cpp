/*
 * Puts the failed step and its error into one text, prints it and then, where a display can show
 * it, opens a blocking dialog; printing comes first so the text is out before the dialog waits.
 */
#include "app/startup_failure.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace velstrom {

void reportStartupFailure(const QString &step, const QString &error)
{
    const QString text = QStringLiteral("Velstrom could not start: the step \"%1\" failed.\n%2").arg(step, error);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);

    const QString platform = QGuiApplication::platformName();
    // The cast gives null when there is no application object or one without a GUI, and the dialog
    // is then left out.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && platform != u"offscreen"
        && platform != u"minimal") {
        QMessageBox::critical(nullptr, QStringLiteral("Velstrom"), text);
    }
}

} // namespace velstrom
