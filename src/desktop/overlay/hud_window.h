#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QWindow>

#include <functional>
#include <optional>

namespace velstrom {

class DesktopHudController;

// Gives the one top-level window its gaming form: as small as the card,
// above other windows, taking no focus and kept on its screen. The form is
// applied only once the card has reported its size, so the window never
// shrinks around content that is not the card; leaving restores the normal
// window exactly as it was.
class HudWindow final : public QObject {
    Q_OBJECT
public:
    static constexpr Qt::WindowFlags hudFlags
        = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

    // `window` is asked each time: the window exists only once the interface is loaded.
    HudWindow(DesktopHudController *hud, std::function<QWindow *()> window, QObject *parent = nullptr);

    bool applied() const { return m_applied; }
    QPoint position() const;
    // A drag step of the card in the gaming form.
    void moveBy(QPoint delta);
    // The normal window was re-shaped while the gaming form was wanted (the
    // splash grew into the main window): keep that as the normal form.
    void normalFormChanged();

Q_SIGNALS:
    void appliedChanged();

private:
    void onGamingHudChanged();
    void onCardSize(QSizeF size);
    void apply();
    void restore();
    void keepOnScreen();
    void watchScreen(QWindow *window);
    QRect screenArea(QWindow *window) const;

    struct NormalForm {
        QRect geometry;
        Qt::WindowFlags flags;
        Qt::WindowStates states;
        QSize minimum;
        QSize maximum;
    };

    DesktopHudController *m_hud;
    std::function<QWindow *()> m_window;
    QSize m_card;
    bool m_applied = false;
    NormalForm m_normal;
    // Where the user last left the gaming form during this run.
    std::optional<QPoint> m_lastPosition;
    QList<QMetaObject::Connection> m_screenListeners;
};

} // namespace velstrom
