#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSizeF>

namespace velstrom {

// Where the stats card may be. The stored position is kept within the drag
// limits; what is shown is additionally kept inside the area that hosts the
// card, so a smaller window or another screen never hides it.
namespace OverlayPlacement {

inline constexpr double dragMaxX = 2400;
inline constexpr double dragMaxY = 1600;
inline constexpr double loadMax = 2000;
inline constexpr double fallbackCoordinate = 16;

// Each coordinate finite (else the fallback) and within 0..max.
QPointF sanitized(QPointF point, double maxX, double maxY);
// The top-left corner the card is drawn at inside `area`; an unknown
// (empty) area leaves the stored position as it is.
QPointF shown(QPointF stored, QSizeF card, QSizeF area);
// The position to store after a drag step of `delta` from what is shown.
QPointF dragged(QPointF stored, QPointF delta, QSizeF card, QSizeF area);
// The gaming form's window kept wholly on the screen's available area.
QPoint onScreen(QPoint wanted, QSize window, QRect screenArea);

} // namespace OverlayPlacement

} // namespace velstrom
