#pragma once

#include <QString>

namespace velstrom {

class AppVersionInfo {
public:
    // "v<version> (build <number>) · <short commit>"
    static QString displayLabel();
    static QString displayLabel(const QString &version, const QString &buildNumber, const QString &shortCommit);
};

} // namespace velstrom
