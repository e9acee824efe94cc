#pragma once

#include <QString>

namespace velstrom {

// "1023 B", "2 KB", "1.0 MB", "1.5 GB".
QString formatBytes(qint64 bytes);

} // namespace velstrom
