#pragma once

#include <QHash>
#include <QString>

namespace velstrom {

// The English and Arabic string tables compiled into the binary, parsed once
// on first use and shared read-only for the rest of the run.
class VelstromStringTables {
public:
    using Table = QHash<QString, QString>;

    static const Table &english();
    static const Table &arabic();

    // Parses one table file (a flat JSON object of key to text); any other
    // shape reads as an empty table.
    static Table parse(const QByteArray &json);
};

} // namespace velstrom
