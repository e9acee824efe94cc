#pragma once

#include "desktop/desktop_startup_gate.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace velstrom {

class AgentApi;
class BackendFunctions;
class Clock;
class CloudAccount;
class DesktopHudController;
class DesktopOverlayPrefs;
class DesktopShell;
class DesktopSidebarPrefs;
class DesktopSingleInstance;
class DesktopSplash;
class DesktopTrayService;
class DocumentStore;
class EmbeddedAgentService;
class FileStore;
class PcCatalogService;
class PcDataService;
class Preferences;
class ProfilePhotoService;
class ProfileService;
class QuickWindowHost;
class SingleInstanceGuard;
class WindowsTaskbarPinService;
class VelstromLocale;
class VelstromToast;

// Everything of the desktop shell, created once and wired together: the
// window host and its channel, splash, tray, start-up gate, HUD and overlay
// state, sidebar preferences, the profile holder and the shell itself.
class DesktopRuntime final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        Preferences *prefs = nullptr;
        const Clock *clock = nullptr;
        VelstromLocale *locale = nullptr;
        VelstromToast *toasts = nullptr;
        AgentApi *api = nullptr;
        PcCatalogService *catalog = nullptr;
        PcDataService *pcData = nullptr;
        EmbeddedAgentService *agent = nullptr;
        CloudAccount *account = nullptr;
        DocumentStore *documents = nullptr;
        FileStore *files = nullptr; // profile pictures
        BackendFunctions *functions = nullptr; // account deletion
        WindowsTaskbarPinService *pin = nullptr; // the tray's pin item
        QString assetDir;
        QString instanceName; // empty: the per-user default
        // Awaited on Exit before anything is torn down (this PC goes offline, bounded).
        std::function<QCoro::Task<>()> beforeExit;
        std::function<void()> endProcess;
        std::function<bool()> isDark;
        // Presence off, device offline, then signed out (the device registry's order).
        std::function<QCoro::Task<>()> signOutUser;
        DesktopStartupGate::Options gateOptions;
    };

    explicit DesktopRuntime(Inputs inputs, QObject *parent = nullptr);
    ~DesktopRuntime() override;

    SingleInstanceGuard &guard() const { return *m_guard; }
    QuickWindowHost &host() const { return *m_host; }
    DesktopSingleInstance &channel() const { return *m_channel; }
    DesktopHudController &hud() const { return *m_hud; }
    DesktopOverlayPrefs &overlay() const { return *m_overlay; }
    DesktopSidebarPrefs &sidebar() const { return *m_sidebar; }
    DesktopSplash &splash() const { return *m_splash; }
    DesktopTrayService &tray() const { return *m_tray; }
    DesktopStartupGate &gate() const { return *m_gate; }
    ProfileService &profile() const { return *m_profile; }
    ProfilePhotoService &photo() const { return *m_photo; }
    DesktopShell &shell() const { return *m_shell; }

private:
    std::unique_ptr<SingleInstanceGuard> m_guard;
    std::unique_ptr<QuickWindowHost> m_host;
    std::unique_ptr<DesktopSingleInstance> m_channel;
    std::unique_ptr<DesktopHudController> m_hud;
    std::unique_ptr<DesktopOverlayPrefs> m_overlay;
    std::unique_ptr<DesktopSidebarPrefs> m_sidebar;
    std::unique_ptr<DesktopSplash> m_splash;
    std::unique_ptr<DesktopTrayService> m_tray;
    std::unique_ptr<DesktopStartupGate> m_gate;
    std::unique_ptr<ProfileService> m_profile;
    std::unique_ptr<ProfilePhotoService> m_photo;
    std::unique_ptr<DesktopShell> m_shell;
};

} // namespace velstrom
