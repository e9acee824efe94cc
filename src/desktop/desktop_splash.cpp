/*
 * Frames the window in two phases, a fixed splash first and the main window after it.
 * prepareSplash() may be repeated until expandToMain() runs; that step is one-way and turns later
 * calls of both into no-ops. Standard exceptions from the host are swallowed, so start-up
 * continues without the requested frame.
 */
#include "desktop/desktop_splash.h"

#include "platform/window_host.h"

#include <exception>

namespace velstrom {

namespace {
QColor background(bool dark)
{
    return dark ? QColor(0x0A, 0x0A, 0x0B) : QColor(0xF8, 0xF8, 0xF6);
}
} // namespace

DesktopSplash::DesktopSplash(WindowHost *host, std::function<bool()> isDark, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_isDark(std::move(isDark))
{
}

void DesktopSplash::prepareSplash()
{
    // m_preparing stops a nested call made while the host is still applying the geometry.
    if (m_expanded || m_preparing || !m_host)
        return;
    m_preparing = true;
    try {
        WindowHost::Geometry geometry;
        geometry.title = QStringLiteral("Velstrom");
        // Without a theme callback the dark background is used.
        geometry.background = background(m_isDark ? m_isDark() : true);
        geometry.resizable = false;
        geometry.maximizable = false;
        // Equal size, minimum and maximum pin the window to one size.
        geometry.size = geometry.minimum = geometry.maximum = QSize(360, 440);
        m_host->applyGeometry(geometry);
        m_host->showAndFocus();
    } catch (const std::exception &) {
    }
    m_preparing = false;
}

void DesktopSplash::expandToMain()
{
    if (m_expanded)
        return;
    // Set before the host is touched, so isSplash turns false even when the host is gone or
    // throws.
    m_expanded = true;
    Q_EMIT expandedChanged();
    if (!m_host)
        return;
    try {
        WindowHost::Geometry geometry;
        geometry.title = QStringLiteral("Velstrom");
        geometry.background = background(m_isDark ? m_isDark() : true);
        geometry.size = QSize(1280, 720);
        geometry.minimum = QSize(960, 600);
        geometry.maximum = QSize(4096, 4096);
        m_host->applyGeometry(geometry);
        m_host->showAndFocus();
    } catch (const std::exception &) {
    }
}

void initDesktopWindowChrome(DesktopSplash &splash, WindowHost *host, bool dark)
{
    try {
        splash.prepareSplash();
    } catch (const std::exception &) {
        try {
            WindowHost::Geometry geometry;
            geometry.title = QStringLiteral("Velstrom");
            geometry.background = background(dark);
            geometry.size = QSize(1280, 720);
            geometry.minimum = QSize(960, 600);
            geometry.maximum = QSize(4096, 4096);
            if (host)
                host->applyGeometry(geometry);
        } catch (const std::exception &) {
        }
    }
}

} // namespace velstrom
