/*
 * Stateless arithmetic for the phone's live view: it bounds the camera's rate and turns mouse
 * positions into fractions of the phone's picture. A finished drag enters at dragInput, which maps
 * both ends through toPhone, and toPhone relies on containSize to find where the picture lies
 * inside the view. Empty optionals travel back up that path, so one point outside the picture
 * cancels the whole input.
 */
#include "phonelink/phone_live_rules.h"

#include <QLineF>
#include <QString>

#include <algorithm>
#include <cmath>

namespace velstrom::PhoneLiveRules {

std::chrono::milliseconds cameraInterval(double fps)
{
    // Checked before the division: zero, negative, infinite and NaN rates get the slowest beat.
    // Otherwise 15 fps gives 66.67, rounded to 67 ms, while 30 fps gives 33 and is raised to 50.
    if (!std::isfinite(fps) || fps <= 0)
        return maxCameraInterval;
    const double ms = std::round(1000.0 / fps);
    return std::chrono::milliseconds(
        static_cast<qint64>(std::clamp(ms, double(minCameraInterval.count()), double(maxCameraInterval.count()))));
}

int clampFps(double fps)
{
    // std::clamp would let NaN through, and converting NaN to int is undefined.
    if (!std::isfinite(fps))
        return minFps;
    return static_cast<int>(std::clamp(std::round(fps), double(minFps), double(maxFps)));
}

bool validOrientation(double degrees)
{
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

QSizeF containSize(QSizeF view, QSizeF frame)
{
    if (view.width() <= 0 || view.height() <= 0 || frame.width() <= 0 || frame.height() <= 0)
        return {};
    const double scale = std::min(view.width() / frame.width(), view.height() / frame.height());
    return {frame.width() * scale, frame.height() * scale};
}

std::optional<QPointF> toPhone(QPointF position, QSizeF view, QSizeF frame)
{
    const QSizeF fitted = containSize(view, frame);
    if (fitted.isEmpty())
        return std::nullopt;
    // Half the leftover space is the margin. A 100x200 frame in a 400x400 view fits as 200x400, so
    // x = 150 becomes (150 - 100) / 200 = 0.25.
    const double fx = (position.x() - (view.width() - fitted.width()) / 2) / fitted.width();
    const double fy = (position.y() - (view.height() - fitted.height()) / 2) / fitted.height();
    // Rounding of the centring must not push the picture's own edge outside.
    constexpr double slack = 1e-9;
    if (fx < -slack || fx > 1 + slack || fy < -slack || fy > 1 + slack)
        return std::nullopt;
    return QPointF(std::clamp(fx, 0.0, 1.0), std::clamp(fy, 0.0, 1.0));
}

std::optional<QJsonObject> dragInput(QPointF start, QPointF end, QSizeF view, QSizeF frame)
{
    const std::optional<QPointF> from = toPhone(start, view, frame);
    const std::optional<QPointF> to = toPhone(end, view, frame);
    if (!from || !to)
        return std::nullopt;
    if (QLineF(start, end).length() >= swipeDistance) {
        return QJsonObject {{QStringLiteral("type"), QStringLiteral("swipe")}, {QStringLiteral("x"), from->x()},
            {QStringLiteral("y"), from->y()}, {QStringLiteral("x2"), to->x()}, {QStringLiteral("y2"), to->y()},
            {QStringLiteral("duration_ms"), swipeDurationMs}};
    }
    return QJsonObject {{QStringLiteral("type"), QStringLiteral("tap")}, {QStringLiteral("x"), from->x()},
        {QStringLiteral("y"), from->y()}};
}

} // namespace velstrom::PhoneLiveRules
