#pragma once

#include <QString>

namespace velstrom {

// Facts fixed when the program was built.
class BuildInfo {
public:
    // The 40-hex-digit source revision (forty zeros outside a git checkout).
    static QString sourceRevision();
    // The first 7 characters of the revision.
    static QString shortCommit();
    static QString version();
    static QString buildNumber();
    // The branch the build came from; empty outside a branch checkout.
    static QString branch();
    // When this revision was first built, "yyyy-MM-ddTHH:mm:ssZ".
    static QString buildTime();
};

} // namespace velstrom
