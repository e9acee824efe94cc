#include "updates/installer_launch.h"

namespace velstrom {

QStringList InstallerLaunch::silentArguments()
{
    return {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
        QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/FORCECLOSEAPPLICATIONS")};
}

#ifdef Q_OS_WIN
QString InstallerLaunch::fileSuffix()
{
    return QStringLiteral(".exe");
}

ProcessSpec InstallerLaunch::command(const QString &installerPath)
{
    ProcessSpec launch;
    launch.program = installerPath;
    launch.arguments = silentArguments();
    return launch;
}
#else
QString InstallerLaunch::fileSuffix()
{
    return QStringLiteral(".ps1");
}

// The verified file is a POSIX shell script whose signature block is comment
// lines; it is run by the system shell, never through a search path.
ProcessSpec InstallerLaunch::command(const QString &installerPath)
{
    ProcessSpec launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = QStringList {installerPath} + silentArguments();
    return launch;
}
#endif

} // namespace velstrom
