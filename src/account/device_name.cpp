/*
 * Trims the host name first, so a blank one also becomes "Device".
 */
#include "account/device_name.h"

#include <QSysInfo>

namespace velstrom {

QString DeviceName::resolve()
{
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("Device") : host;
}

} // namespace velstrom
