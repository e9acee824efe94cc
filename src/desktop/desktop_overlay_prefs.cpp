/*
 * Keeps the overlay settings in members and in the preference store. load() reads the store,
 * repairs values out of range and announces just the differences; the setters write the store
 * first, then update the member and signal if it changed.
 */
#include "desktop/desktop_overlay_prefs.h"

#include "core/preferences.h"
#include "desktop/desktop_hud_controller.h"

#include <algorithm>
#include <cmath>

namespace velstrom {

namespace {

// A stored or given number that is not finite counts as missing.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

double coordinate(double value, double max)
{
    // The finite check must come first, because std::clamp passes NaN through. With a max of 2000,
    // -5 gives 0, 3000 gives 2000 and NaN gives 16.
    return std::clamp(finiteOr(value, 16.0), 0.0, max);
}

} // namespace

DesktopOverlayPrefs::DesktopOverlayPrefs(Preferences *prefs, DesktopHudController *hud, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_hud(hud)
{
}

void DesktopOverlayPrefs::load()
{
    const bool enabled = m_prefs->boolean(enabledKey).value_or(false);
    // value_or covers a missing entry and finiteOr a stored NaN; both end at 0.85. A stored 0.05
    // is raised to 0.2.
    const double opacity = std::clamp(finiteOr(m_prefs->real(opacityKey).value_or(0.85), 0.85), 0.2, 1.0);
    const bool locked = m_prefs->boolean(lockedKey).value_or(false);
    const QPointF position(
        coordinate(m_prefs->real(xKey).value_or(16.0), 2000.0), coordinate(m_prefs->real(yKey).value_or(16.0), 2000.0));
    if (enabled != m_enabled) {
        m_enabled = enabled;
        Q_EMIT enabledChanged();
    }
    if (opacity != m_opacity) {
        m_opacity = opacity;
        Q_EMIT opacityChanged();
    }
    if (locked != m_locked) {
        m_locked = locked;
        Q_EMIT lockedChanged();
    }
    if (position != m_position) {
        m_position = position;
        Q_EMIT positionChanged();
    }
}

void DesktopOverlayPrefs::setEnabled(bool on)
{
    m_prefs->setBool(enabledKey, on);
    if (on != m_enabled) {
        m_enabled = on;
        Q_EMIT enabledChanged();
    }
    // A listener of enabledChanged may already have made the HUD leave; onOverlayDisabled() then
    // returns false and no signal follows.
    if (!on && m_hud && m_hud->onOverlayDisabled())
        Q_EMIT mainWindowWanted();
}

void DesktopOverlayPrefs::setOpacity(double value)
{
    if (!std::isfinite(value))
        return;
    const double clamped = std::clamp(value, 0.2, 1.0);
    m_prefs->setReal(opacityKey, clamped);
    if (clamped != m_opacity) {
        m_opacity = clamped;
        Q_EMIT opacityChanged();
    }
}

void DesktopOverlayPrefs::setLocked(bool on)
{
    m_prefs->setBool(lockedKey, on);
    if (on != m_locked) {
        m_locked = on;
        Q_EMIT lockedChanged();
    }
}

void DesktopOverlayPrefs::setPosition(QPointF point)
{
    // The drag limits; a position that is not a number never reaches the store.
    point = QPointF(coordinate(point.x(), 2400.0), coordinate(point.y(), 1600.0));
    m_prefs->setReal(xKey, point.x());
    m_prefs->setReal(yKey, point.y());
    if (point != m_position) {
        m_position = point;
        Q_EMIT positionChanged();
    }
}

void DesktopOverlayPrefs::openSettings()
{
    // A counter, so a repeated request is still a change of value.
    ++m_requestOpenSettings;
    Q_EMIT requestOpenSettingsChanged();
}

int DesktopOverlayPrefs::opacityPercent(double value)
{
    // Rounds because 0.29 * 100 lies just below 29 and a plain cast would give 28.
    return static_cast<int>(std::lround(value * 100));
}

} // namespace velstrom
