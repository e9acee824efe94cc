/*
 * Creates the desktop objects in dependency order and hands each one raw pointers to those made
 * before it. The services in Inputs stay owned by the caller and must outlive this object. The
 * order here matches the member order in the header, so destruction runs backwards and a user goes
 * before what it uses.
 */
#include "desktop/desktop_runtime.h"

#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_overlay_prefs.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_sidebar_prefs.h"
#include "desktop/desktop_single_instance.h"
#include "desktop/desktop_splash.h"
#include "desktop/desktop_tray_service.h"
#include "platform/quick_window_host.h"
#include "platform/single_instance_guard.h"
#include "social/profile_photo_service.h"
#include "social/profile_service.h"

namespace velstrom {

DesktopRuntime::DesktopRuntime(Inputs in, QObject *parent)
    : QObject(parent)
{
    m_guard = std::make_unique<SingleInstanceGuard>(in.instanceName);
    m_host = std::make_unique<QuickWindowHost>(m_guard.get(), in.clock);
    m_channel = std::make_unique<DesktopSingleInstance>(m_host.get());
    // Made without a QObject parent, because the unique_ptr is the owner and a parent would delete
    // it a second time.
    m_hud = std::make_unique<DesktopHudController>();
    m_overlay = std::make_unique<DesktopOverlayPrefs>(in.prefs, m_hud.get());
    m_sidebar = std::make_unique<DesktopSidebarPrefs>(in.prefs);
    m_splash = std::make_unique<DesktopSplash>(m_host.get(), in.isDark);

    DesktopTrayService::Deps tray;
    tray.channel = m_channel.get();
    tray.hud = m_hud.get();
    tray.overlay = m_overlay.get();
    tray.locale = in.locale;
    tray.pin = in.pin;
    tray.toasts = in.toasts;
    tray.agent = in.agent;
    tray.assetDir = in.assetDir;
    tray.beforeExit = in.beforeExit;
    tray.endProcess = in.endProcess;
    // Created before the start-up gate and the shell, which both take its pointer.
    m_tray = std::make_unique<DesktopTrayService>(std::move(tray));

    m_gate = std::make_unique<DesktopStartupGate>(m_channel.get(), m_hud.get(), m_tray.get(), in.clock, in.gateOptions);
    m_profile = std::make_unique<ProfileService>(
        in.documents, in.account, in.prefs, ProfileEditDeps {in.files, in.functions, {}});
    m_photo = std::make_unique<ProfilePhotoService>();

    DesktopShell::Deps shell;
    shell.api = in.api;
    shell.catalog = in.catalog;
    shell.pcData = in.pcData;
    shell.overlay = m_overlay.get();
    shell.hud = m_hud.get();
    shell.sidebar = m_sidebar.get();
    shell.tray = m_tray.get();
    shell.channel = m_channel.get();
    shell.splash = m_splash.get();
    shell.profile = m_profile.get();
    shell.photo = m_photo.get();
    shell.account = in.account;
    shell.locale = in.locale;
    shell.signOutUser = in.signOutUser;
    m_shell = std::make_unique<DesktopShell>(std::move(shell));
}

// Defaulted here, where the includes complete the types; the header only forward-declares most of
// them, and unique_ptr cannot delete an incomplete type.
DesktopRuntime::~DesktopRuntime() = default;

} // namespace velstrom
