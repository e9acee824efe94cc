/*
 * Exposes string macros fixed at build time as QStrings; QStringLiteral needs each of them to be a
 * string literal.
 */
#include "core/build_info.h"

#include "build_revision.h"

namespace velstrom {

QString BuildInfo::sourceRevision()
{
    return QStringLiteral(VELSTROM_SOURCE_REVISION);
}

QString BuildInfo::shortCommit()
{
    // A revision shorter than seven characters is returned whole.
    return sourceRevision().left(7);
}

QString BuildInfo::version()
{
    return QStringLiteral(VELSTROM_VERSION);
}

QString BuildInfo::branch()
{
    return QStringLiteral(VELSTROM_SOURCE_BRANCH);
}

QString BuildInfo::buildTime()
{
    return QStringLiteral(VELSTROM_BUILD_TIME);
}

QString BuildInfo::buildNumber()
{
    return QStringLiteral(VELSTROM_BUILD_NUMBER);
}

} // namespace velstrom
