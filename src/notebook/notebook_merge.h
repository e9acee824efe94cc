#pragma once

#include <QJsonArray>
#include <QJsonObject>

namespace velstrom {

// Reconciles two copies of the notebook list, notebook by notebook.
namespace NotebookMerge {
// The sum of the cards' modification times (ms) plus 1,000 per element of
// "notes"; 0 when "notes" is not a list.
qint64 score(const QJsonObject &notebook);
// Local first, remote second; matched by id as text. A later copy replaces
// the kept one when its score is at least as high, so remote wins ties. The
// result keeps the order of first appearance. A notebook without an id is
// matched by the id its content derives (see NotebookModels::notebookId).
QJsonArray merge(const QJsonArray &local, const QJsonArray &remote);
} // namespace NotebookMerge

} // namespace velstrom
