/*
 * Keeps the card's coordinates usable, whatever was stored or dragged. A stored point is first
 * held within the drag limits and then within the hosting area; a drag step starts from that
 * visible point and passes through the same bounds again. The functions keep no state, so callers
 * supply sizes and positions on each call.
 */
#include "desktop/overlay/overlay_placement.h"

#include <algorithm>
#include <cmath>

namespace velstrom::OverlayPlacement {

namespace {

double within(double value, double low, double high)
{
    if (!std::isfinite(value))
        value = fallbackCoordinate;
    // A card wider than its area makes high negative. Raising high to low keeps std::clamp
    // defined, so a 500 wide card in a 300 wide area lands at 0.
    return std::clamp(value, low, std::max(low, high));
}

bool known(QSizeF size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

} // namespace

QPointF sanitized(QPointF point, double maxX, double maxY)
{
    return {within(point.x(), 0, maxX), within(point.y(), 0, maxY)};
}

QPointF shown(QPointF stored, QSizeF card, QSizeF area)
{
    const QPointF safe = sanitized(stored, dragMaxX, dragMaxY);
    if (!known(area))
        return safe;
    const QSizeF cardSize = known(card) ? card : QSizeF(0, 0);
    return {
        within(safe.x(), 0, area.width() - cardSize.width()), within(safe.y(), 0, area.height() - cardSize.height())};
}

QPointF dragged(QPointF stored, QPointF delta, QSizeF card, QSizeF area)
{
    // Starting from the visible point makes a drag respond at once: stored x 2000 shown at 700
    // moves to 690 on a step of -10, not to 1990.
    const QPointF from = shown(stored, card, area);
    const QPointF step(std::isfinite(delta.x()) ? delta.x() : 0, std::isfinite(delta.y()) ? delta.y() : 0);
    return sanitized(shown(from + step, card, area), dragMaxX, dragMaxY);
}

QPoint onScreen(QPoint wanted, QSize window, QRect screenArea)
{
    if (!screenArea.isValid())
        return wanted;
    // QRect::right() is left + width - 1, hence the + 1: a 1920 wide screen at 0 lets a 300 wide
    // window reach x 1620.
    const int x = std::clamp(
        wanted.x(), screenArea.left(), std::max(screenArea.left(), screenArea.right() + 1 - window.width()));
    const int y = std::clamp(
        wanted.y(), screenArea.top(), std::max(screenArea.top(), screenArea.bottom() + 1 - window.height()));
    return {x, y};
}

} // namespace velstrom::OverlayPlacement
