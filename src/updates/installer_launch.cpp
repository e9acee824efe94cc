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

ProcessSpec InstallerLaunch::spec(const QString &installerPath)
{
    ProcessSpec spec;
    spec.program = installerPath;
    spec.arguments = silentArguments();
    return spec;
}
#else
QString InstallerLaunch::fileSuffix()
{
    return QStringLiteral(".ps1");
}

// The verified file is a POSIX shell script whose signature block is comment
// lines; it is run by the system shell, never through a search path.
ProcessSpec InstallerLaunch::spec(const QString &installerPath)
{
    ProcessSpec spec;
    spec.program = QStringLiteral("/bin/sh");
    spec.arguments = QStringList {installerPath} + silentArguments();
    return spec;
}
#endif

} // namespace velstrom
