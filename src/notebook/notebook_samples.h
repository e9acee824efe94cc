#pragma once

#include <QDateTime>
#include <QJsonArray>

namespace velstrom {

// A few notebooks of text notes and checklists, for the screenshot tour and
// the screen's pictures: what a user's notebook page looks like in use.
namespace NotebookSamples {
QJsonArray notebooks(const QDateTime &now);
} // namespace NotebookSamples

} // namespace velstrom
