#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// Decides when the window shows nothing but the stats card over a game, and
// holds the window-visibility observables the tray and the shell share.
class DesktopHudController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the shell")
    Q_PROPERTY(bool gamingHud READ gamingHud NOTIFY gamingHudChanged)
    Q_PROPERTY(bool mainWindowOpen READ mainWindowOpen NOTIFY mainWindowOpenChanged)
    Q_PROPERTY(bool trayOnly READ trayOnly NOTIFY trayOnlyChanged)
public:
    using QObject::QObject;

    bool gamingHud() const { return m_gamingHud; }
    bool mainWindowOpen() const { return m_mainWindowOpen; }
    bool trayOnly() const { return m_trayOnly; }
    bool active() const { return m_active; }

    void setGamingHud(bool on);
    void setMainWindowOpen(bool open);
    void setTrayOnly(bool trayOnly);

    void sync(bool gameRunning, bool overlayEnabled);
    // Called when a game starts running; `overlayEnabled` is the current setting.
    void showOverlayOverGame(bool overlayEnabled);
    bool onOverlayDisabled();
    void forceExit();
    void exitForTray();
    void markMainWindowHidden();
    // The card's measured size in the gaming form; the window follows it.
    Q_INVOKABLE void resizeHud(QSizeF size) { Q_EMIT hudResized(size); }
    Q_INVOKABLE void applyLockState() { }

Q_SIGNALS:
    void gamingHudChanged();
    void mainWindowOpenChanged();
    void trayOnlyChanged();
    void hudResized(QSizeF size);

private:
    void enter();
    void leave();

    bool m_gamingHud = false;
    bool m_mainWindowOpen = true;
    bool m_trayOnly = false;
    bool m_active = false;
};

} // namespace velstrom
