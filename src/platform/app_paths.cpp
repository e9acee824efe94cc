/*
 * Derives the secrets file's path from Qt's AppDataLocation, which depends on the application and
 * organization names set in Qt.
 */
#include "platform/app_paths.h"

#include <QStandardPaths>

namespace velstrom {

QString AppPaths::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppPaths::secretsFile()
{
    return dataFolder() + QStringLiteral("/secrets.json");
}

} // namespace velstrom
