#pragma once

#include <QString>

#include <optional>

namespace velstrom::devcloud {

// RFC 3339 UTC ("Zulu") times at microsecond precision, as the document
// store keeps them. fixedDigits 6 always writes six fractional digits;
// 0 writes none, three or six, whichever keeps the value exact.
QString formatRfc3339Micros(qint64 microsSinceEpoch, int fixedDigits = 6);
std::optional<qint64> parseRfc3339Micros(const QString &text);

} // namespace velstrom::devcloud
