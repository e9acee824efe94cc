#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace velstrom {

class DesktopHudController;
class DesktopOverlayPrefs;
class DesktopSingleInstance;
class EmbeddedAgentService;
class WindowsTaskbarPinService;
class VelstromLocale;
class VelstromToast;

// The tray icon and menu, and every change of the window's visibility. The
// menu's "exit" is the only way the process ends.
class DesktopTrayService final : public QObject {
    Q_OBJECT
public:
    struct Deps {
        DesktopSingleInstance *channel = nullptr;
        DesktopHudController *hud = nullptr;
        DesktopOverlayPrefs *overlay = nullptr;
        VelstromLocale *locale = nullptr;
        WindowsTaskbarPinService *pin = nullptr;
        VelstromToast *toasts = nullptr;
        EmbeddedAgentService *agent = nullptr;
        QString assetDir; // "assets" beside the executable
        // Awaited first on exit, while the window is still up: this PC's row
        // goes offline (the wait is bounded by its owner).
        std::function<QCoro::Task<>()> beforeExit;
        std::function<void()> endProcess; // destroys the window and quits
    };

    struct MenuEntry {
        QString key; // empty for a separator
        QString label;
        bool enabled = true;
        bool separator() const { return key.isEmpty(); }
    };

    explicit DesktopTrayService(Deps deps, QObject *parent = nullptr);
    ~DesktopTrayService() override;

    void init();
    void installTrayIcon();
    bool initialised() const { return m_initialised; }
    bool iconInstalled() const { return m_iconInstalled; }
    QString iconPath() const { return m_iconPath; }
    QString tooltip() const { return QStringLiteral("Velstrom"); }

    QList<MenuEntry> menuEntries() const { return m_entries; }
    void rebuildMenu();
    void activateMenuEntry(const QString &key);

    Q_INVOKABLE void showMainWindow();
    Q_INVOKABLE void focusIfOpen();
    Q_INVOKABLE void hideToTray(bool nativeAlreadyHidden = false);
    Q_INVOKABLE void toggleOverlay();
    QCoro::Task<> pinToTaskbar();
    // Reads the pinned state again and rebuilds the menu with it.
    QCoro::Task<> refreshPinned();
    bool pinned() const { return m_pinned; }
    QCoro::Task<> exitApp();

Q_SIGNALS:
    void menuRebuilt();
    void exited();

private:
    QList<MenuEntry> buildEntries() const;
    void applyMenu();

    Deps m_deps;
    bool m_initialised = false;
    bool m_iconInstalled = false;
    bool m_hiding = false;
    bool m_exiting = false;
    bool m_pinned = false;
    bool m_pinning = false;
    QString m_iconPath;
    QList<MenuEntry> m_entries;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    QList<QMetaObject::Connection> m_listeners;
};

} // namespace velstrom
