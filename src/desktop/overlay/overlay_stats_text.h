#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace velstrom {

class VelstromStrings;

// The texts of the stats card, from the live stats map and the running game.
namespace OverlayStatsText {

// A load figure in whole percent: "0" when missing, "--" when unusable
// (text that is no number, NaN), otherwise rounded and kept within 0–100.
QString load(const QVariant &value);
// A temperature for display: whole degrees with the unit, or "--".
QString withUnit(const QString &degrees);
QString cpuLine(const QVariantMap &stats, const VelstromStrings &strings);
QString gpuLine(const QVariantMap &stats, const VelstromStrings &strings);
// The running game's name, else "Velstrom HUD".
QString title(const QVariantMap &runningGame);

} // namespace OverlayStatsText

} // namespace velstrom
