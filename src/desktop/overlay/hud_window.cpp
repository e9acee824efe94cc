/*
 * Switches one window between its normal form and a small overlay that follows the card's size.
 * Turning the gaming HUD on changes nothing by itself: the first valid card size saves the normal
 * form and applies the overlay, and later sizes only resize it. Turning it off restores the saved
 * form. While the overlay is applied, screen listeners bring it back into the available area.
 */
#include "desktop/overlay/hud_window.h"

#include "desktop/desktop_hud_controller.h"
#include "desktop/overlay/overlay_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace velstrom {

namespace {

constexpr int screenMargin = 16;
// Caps both the card size and the window's maximum size, so a capped card always fits the limit
// set in apply().
constexpr int largestSide = 4096;

} // namespace

HudWindow::HudWindow(DesktopHudController *hud, std::function<QWindow *()> window, QObject *parent)
    : QObject(parent)
    , m_hud(hud)
    , m_window(std::move(window))
{
    connect(m_hud, &DesktopHudController::gamingHudChanged, this, &HudWindow::onGamingHudChanged);
    connect(m_hud, &DesktopHudController::hudResized, this, &HudWindow::onCardSize);
}

QPoint HudWindow::position() const
{
    QWindow *window = m_window ? m_window() : nullptr;
    return window ? window->position() : QPoint();
}

void HudWindow::onGamingHudChanged()
{
    if (m_hud->gamingHud())
        return; // the form follows once the card reports its size
    m_card = {};
    if (m_applied)
        restore();
}

void HudWindow::onCardSize(QSizeF size)
{
    // Sizes below one pixel, infinite or NaN are ignored, as are reports that arrive while the
    // gaming HUD is off.
    if (!m_hud->gamingHud() || !std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 1
        || size.height() < 1)
        return;
    // Rounded up so that no part of the card is cut off: 320.4 by 89.2 becomes 321 by 90.
    m_card = QSize(std::min(largestSide, static_cast<int>(std::ceil(size.width()))),
        std::min(largestSide, static_cast<int>(std::ceil(size.height()))));
    if (!m_applied) {
        apply();
        return;
    }
    if (QWindow *window = m_window())
        window->resize(m_card);
    // A card that grows near a screen edge may now reach past it.
    keepOnScreen();
}

void HudWindow::apply()
{
    QWindow *window = m_window ? m_window() : nullptr;
    if (!window || m_card.isEmpty())
        return;
    // Must be read before any setter below runs, since restore() has only this copy to go back to.
    m_normal
        = {window->geometry(), window->flags(), window->windowStates(), window->minimumSize(), window->maximumSize()};
    const bool wasVisible = window->isVisible();
    // Flags of a mapped window do not all take effect; change them while hidden.
    if (wasVisible)
        window->hide();
    window->setFlags(hudFlags);
    window->setWindowStates(Qt::WindowNoState);
    // The size limits are loosened before the resize, because the normal minimum could be larger
    // than the card.
    window->setMinimumSize(QSize(1, 1));
    window->setMaximumSize(QSize(largestSide, largestSide));
    window->resize(m_card);
    const QRect area = screenArea(window);
    // The first time, the overlay sits 16 pixels in from the top left of the available area; later
    // it returns to where it was last left. That place may no longer fit the card or the screen,
    // so it is adjusted too.
    const QPoint wanted = m_lastPosition.value_or(area.topLeft() + QPoint(screenMargin, screenMargin));
    window->setPosition(OverlayPlacement::onScreen(wanted, m_card, area));
    // Shown without activation: the game keeps the keyboard.
    window->show();
    watchScreen(window);
    // Set only at the end, so a screen change during the switch does not make keepOnScreen() move
    // a half-changed window.
    m_applied = true;
    Q_EMIT appliedChanged();
}

void HudWindow::restore()
{
    QWindow *window = m_window ? m_window() : nullptr;
    // Cleared first, so that keepOnScreen() does nothing while the normal geometry is being put
    // back.
    m_applied = false;
    for (const QMetaObject::Connection &listener : std::as_const(m_screenListeners))
        disconnect(listener);
    m_screenListeners.clear();
    if (window) {
        // Read before the geometry is restored, which would overwrite it with the normal window's
        // place.
        m_lastPosition = window->position();
        window->hide();
        window->setFlags(m_normal.flags);
        window->setMinimumSize(m_normal.minimum);
        window->setMaximumSize(m_normal.maximum);
        // Follows the limits, which could otherwise still be those of the overlay and allow a
        // different size.
        window->setGeometry(m_normal.geometry);
        window->setWindowStates(m_normal.states);
        // Back to the main window, or hidden when the user is not looking at it.
        if (m_hud->mainWindowOpen())
            window->show();
    }
    Q_EMIT appliedChanged();
}

void HudWindow::normalFormChanged()
{
    if (!m_applied)
        return;
    // Clearing the flag makes apply() take the full path again, so it saves the window's new shape
    // as the normal form before shrinking it.
    m_applied = false;
    apply();
}

void HudWindow::moveBy(QPoint delta)
{
    QWindow *window = m_window ? m_window() : nullptr;
    if (!m_applied || !window)
        return;
    // The step is added to the current position and fitted to the current screen's area.
    window->setPosition(OverlayPlacement::onScreen(window->position() + delta, window->size(), screenArea(window)));
}

void HudWindow::keepOnScreen()
{
    QWindow *window = m_window ? m_window() : nullptr;
    if (!m_applied || !window)
        return;
    const QPoint kept = OverlayPlacement::onScreen(window->position(), window->size(), screenArea(window));
    if (kept != window->position())
        window->setPosition(kept);
}

void HudWindow::watchScreen(QWindow *window)
{
    // The old listeners go first, so none stays attached to the previous screen or runs twice. The
    // screenChanged handler calls this method again, which moves the geometry listener to the new
    // screen.
    for (const QMetaObject::Connection &listener : std::as_const(m_screenListeners))
        disconnect(listener);
    m_screenListeners.clear();
    m_screenListeners << connect(window, &QWindow::screenChanged, this, [this, window](QScreen *) {
        watchScreen(window);
        keepOnScreen();
    });
    if (QScreen *screen = window->screen())
        m_screenListeners << connect(screen, &QScreen::availableGeometryChanged, this, &HudWindow::keepOnScreen);
}

QRect HudWindow::screenArea(QWindow *window) const
{
    // A window without a screen uses the primary one; with no screen at all the area is an empty
    // rectangle.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace velstrom
