/*
 * Turns a byte count into a short text, trying the largest binary unit first.
 */
#include "transfer/transfer_format.h"

#include <cmath>

namespace velstrom {

QString formatBytes(qint64 bytes)
{
    constexpr qint64 gib = 1LL << 30;
    constexpr qint64 mib = 1LL << 20;
    if (bytes >= gib)
        return QString::number(double(bytes) / gib, 'f', 1) + QStringLiteral(" GB");
    if (bytes >= mib)
        return QString::number(double(bytes) / mib, 'f', 1) + QStringLiteral(" MB");
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // KB are whole and rounded to nearest: 1536 / 1024 is 1.5 and gives "2 KB".
    return QString::number(std::llround(double(bytes) / 1024)) + QStringLiteral(" KB");
}

} // namespace velstrom
