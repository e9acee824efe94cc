#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velstrom::MacroSteps {

// The twelve step types in drop-down order.
const QStringList &types();
// Drop-down labels, in the order of types().
const QStringList &typeLabels();
// The drop-down position of a step's type; an unknown type shows as "wait".
int typeIndex(const QString &type);

// A value as text: texts as they are, numbers in their shortest form,
// booleans as "true"/"false", anything else empty.
QString textOf(const QJsonValue &value);
// A value read as a number: numbers, and texts that parse as a finite number.
std::optional<double> numberOf(const QJsonValue &value);

// The card summary of one step; empty for an entry that is not a map.
QString summaryLabel(const QJsonValue &step);
// The step summaries, empty ones left out, joined with " → ".
QString summary(const QJsonValue &actions);

// A new step of `type`, carrying over the old step's values that type uses.
QJsonObject changeType(const QJsonObject &step, const QString &type);

// The wait drop-down: whole seconds, and which entry a step shows.
const QList<int> &waitChoices();
int waitChoiceIndex(const QJsonObject &step);

QJsonObject step(const QString &type);
QJsonObject waitStep(double seconds);
QJsonObject appStep(const QString &name);
// Steps of a macro opened without any: wake, wait 20, unlock.
QList<QJsonObject> defaultSteps();
// The page's template (no game step) and the editor's (ends with an empty game step).
QList<QJsonObject> gamingSteps(bool withGame);

// The working copy of a macro's "actions": every entry as a map; the
// defaults when the list is missing or empty.
QList<QJsonObject> editableSteps(const QJsonValue &actions);

} // namespace velstrom::MacroSteps
