/*
 * Builds the one-line version label from the build's own facts or from given parts, such as
 * "v1.2.0 (build 57) · abc1234".
 */
#include "core/app_version_info.h"

#include "core/build_info.h"

namespace velstrom {

QString AppVersionInfo::displayLabel()
{
    return displayLabel(BuildInfo::version(), BuildInfo::buildNumber(), BuildInfo::shortCommit());
}

QString AppVersionInfo::displayLabel(const QString &version, const QString &buildNumber, const QString &shortCommit)
{
    return QStringLiteral("v%1 (build %2) \u00B7 %3").arg(version, buildNumber, shortCommit);
}

} // namespace velstrom
