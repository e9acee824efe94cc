/*
 * Carries out named requests on one QWindow, and reports through hostCall when that window is
 * closed or a second launch asks for focus. The window arrives through attachWindow(); without it,
 * requests that need it do nothing, while readiness and a pending focus are still recorded.
 * Visibility and the time since readiness decide whether a focus request is only remembered or
 * also sent on as "show".
 */
#include "platform/quick_window_host.h"

#include "platform/single_instance_guard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <stdexcept>

namespace velstrom {

QuickWindowHost::QuickWindowHost(SingleInstanceGuard *guard, const Clock *clock, QObject *parent)
    : WindowHost(parent)
    , m_clock(clock)
{
    // Without a guard no focus requests arrive; the window requests work the same.
    if (guard)
        connect(guard, &SingleInstanceGuard::focusRequested, this, &QuickWindowHost::onFocusRequested);
}

void QuickWindowHost::attachWindow(QWindow *window)
{
    m_window = window;
    if (!window)
        return;
    connect(window, &QWindow::windowStateChanged, this, &WindowHost::maximizedChanged);
    // Closing never ends the process: the window only hides.
    window->installEventFilter(this);
}

bool QuickWindowHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // Ignoring the event marks the close as refused, and returning true stops it before the
        // window's own handling.
        event->ignore();
        handleCloseRequest();
        return true;
    }
    return WindowHost::eventFilter(watched, event);
}

QVariant QuickWindowHost::invokeMethod(const QString &method)
{
    if (method == u"showFromTrayNative") {
        // Showing the window answers a remembered request, so it must not be reported again later.
        m_pendingFocus = false;
        showAndFocus();
        return {};
    }
    if (method == u"hideToTrayNative") {
        if (m_window)
            m_window->hide();
        return {};
    }
    if (method == u"toggleMaximizeNative") {
        if (m_window) {
            if (m_window->windowStates() & Qt::WindowMaximized)
                m_window->showNormal();
            else
                m_window->showMaximized();
        }
        return {};
    }
    if (method == u"minimizeNative") {
        if (m_window)
            m_window->showMinimized();
        return {};
    }
    if (method == u"setStartupReadyNative") {
        m_ready = true;
        m_readyAt = m_clock->now();
        return {};
    }
    if (method == u"consumePendingFocusNative") {
        // Read and cleared together, so several launches before this call count as one request.
        const bool pending = m_pendingFocus;
        m_pendingFocus = false;
        return pending;
    }
    throw std::runtime_error("unknown window host method: " + method.toStdString());
}

void QuickWindowHost::applyGeometry(const Geometry &geometry)
{
    if (!m_window)
        return;
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (!geometry.maximizable)
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    m_window->setFlags(flags);
    m_window->setTitle(geometry.title);
    m_window->setMinimumSize(geometry.minimum);
    m_window->setMaximumSize(geometry.maximum);
    m_window->resize(geometry.size);
    if (const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres by the requested size: in an available area of 1920x1040 at the origin,
        // QRect::center() gives (959, 519), so a 1200x800 window lands at (359, 119).
        m_window->setPosition(area.center() - QPoint(geometry.size.width() / 2, geometry.size.height() / 2));
    }
}

void QuickWindowHost::showAndFocus()
{
    if (!m_window)
        return;
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

bool QuickWindowHost::windowVisible() const
{
    return m_window && m_window->isVisible();
}

bool QuickWindowHost::maximized() const
{
    return m_window && (m_window->windowStates() & Qt::WindowMaximized);
}

void QuickWindowHost::handleCloseRequest()
{
    if (m_window)
        m_window->hide();
    Q_EMIT hostCall(QStringLiteral("closeToTray"));
}

void QuickWindowHost::onFocusRequested()
{
    m_pendingFocus = true;
    // A hidden window (no tray to click, or sent to the tray) must come back;
    // once the program has stopped draining, the request travels as "show".
    const bool draining = m_ready && m_readyAt.msecsTo(m_clock->now()) < m_drainWindow.count();
    // With the default two minutes and a visible window, a launch 60 s after readiness (60000 <
    // 120000 ms) only sets the flag, left for consumePendingFocusNative; one after 180 s also
    // emits "show".
    if (!windowVisible() || (m_ready && !draining))
        Q_EMIT hostCall(QStringLiteral("show"));
}

} // namespace velstrom
