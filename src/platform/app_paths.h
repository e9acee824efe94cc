#pragma once

#include <QString>

namespace velstrom {

// Per-user folders of the application.
class AppPaths {
public:
    static QString dataFolder();
    static QString secretsFile();
};

} // namespace velstrom
