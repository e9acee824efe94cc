#pragma once

#include <QJsonObject>
#include <QPointF>
#include <QSizeF>

#include <chrono>
#include <optional>

namespace velstrom::PhoneLiveRules {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds screenInterval = 33ms;
inline constexpr std::chrono::milliseconds minCameraInterval = 50ms;
inline constexpr std::chrono::milliseconds maxCameraInterval = 500ms;
inline constexpr int minFps = 5;
inline constexpr int maxFps = 30;
// A drag shorter than this many view pixels is a tap.
inline constexpr double swipeDistance = 12.0;
inline constexpr int swipeDurationMs = 280;
// Frames larger than this on either side are refused before decoding.
inline constexpr int maxFrameSide = 8192;

// 1000 / fps rounded, clamped to 50..500 ms.
std::chrono::milliseconds cameraInterval(double fps);
int clampFps(double fps);
bool validOrientation(double degrees);

// The frame fitted inside the view keeping its proportions, centred.
QSizeF containSize(QSizeF view, QSizeF frame);
// A view position as fractions of the frame, or nothing outside the picture,
// with an empty view or before the frame's size is known.
std::optional<QPointF> toPhone(QPointF position, QSizeF view, QSizeF frame);

// The remote input for a finished drag: a tap at the start when it moved less
// than 12 view pixels, else a swipe; nothing when either end misses the picture.
std::optional<QJsonObject> dragInput(QPointF start, QPointF end, QSizeF view, QSizeF frame);

} // namespace velstrom::PhoneLiveRules
