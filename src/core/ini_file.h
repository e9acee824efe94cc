#pragma once

#include <QList>
#include <QString>

namespace velstrom {

// A strict reader for small "[section] key = value" files. Unlike QSettings it
// reports the line of every malformed entry, so a broken deployment file is
// named precisely instead of being half read.
struct IniEntry {
    QString key; // "section/name", or "name" before any section
    QString value;
    int line = 0;
};

struct IniParseResult {
    QList<IniEntry> entries;
    QString error; // empty when the text parsed
    int errorLine = 0;
};

IniParseResult parseIni(const QString &text);

} // namespace velstrom
