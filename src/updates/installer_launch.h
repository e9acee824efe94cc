#pragma once

#include "platform/process_runner.h"

#include <QString>

namespace velstrom {

// How this platform names and starts a verified installer.
class InstallerLaunch {
public:
    // The downloaded file's suffix: ".exe" on Windows; on Linux the signed
    // script form the signature check reads (".ps1").
    static QString fileSuffix();
    // The silent-install start of `installerPath`.
    static ProcessSpec command(const QString &installerPath);
    static QStringList silentArguments();
};

} // namespace velstrom
