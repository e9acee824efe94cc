#pragma once

#include <QDateTime>
#include <QString>

namespace velstrom {

// Notebook times: local date-times in ISO-8601 without a zone, with
// microseconds ("2026-03-01T14:05:09.123456").
namespace NotebookTime {
QString format(const QDateTime &time);
// Milliseconds since the epoch, or 0 when the text is not such a time.
qint64 parseMs(const QString &text);
} // namespace NotebookTime

} // namespace velstrom
