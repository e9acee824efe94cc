#pragma once

#include "core/clock.h"
#include "platform/window_host.h"

#include <QPointer>
#include <QWindow>

#include <chrono>

namespace velstrom {

class SingleInstanceGuard;

// The window host of this program on every desktop: a frameless QWindow, the
// per-user single-instance guard and the pending focus request of a second launch.
class QuickWindowHost final : public WindowHost {
    Q_OBJECT
public:
    QuickWindowHost(SingleInstanceGuard *guard, const Clock *clock, QObject *parent = nullptr);

    // The window arrives once the interface is loaded; calls before that only record state.
    void attachWindow(QWindow *window);
    QWindow *window() const { return m_window; }

    QVariant invokeMethod(const QString &method) override;
    void applyGeometry(const Geometry &geometry) override;
    void showAndFocus() override;
    bool windowVisible() const override;
    bool maximized() const override;

    bool pendingFocus() const { return m_pendingFocus; }
    // After readiness the program drains focus requests for this long; later
    // second launches are passed on as "show".
    void setDrainWindow(std::chrono::milliseconds window) { m_drainWindow = window; }

    // The window's own close request: hide, keep running, tell the program.
    void handleCloseRequest();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFocusRequested();

    QPointer<QWindow> m_window;
    const Clock *m_clock;
    bool m_pendingFocus = false;
    bool m_ready = false;
    QDateTime m_readyAt;
    std::chrono::milliseconds m_drainWindow {std::chrono::minutes(2)};
    QSize m_pendingSize;
};

} // namespace velstrom
