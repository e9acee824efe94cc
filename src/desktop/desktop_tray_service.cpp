/*
 * Runs the tray icon and its menu, and moves the program between main window, tray, overlay and
 * exit. Window state is kept in the HUD controller, native show and hide calls go through the
 * channel, and the menu is rebuilt from the overlay preference, the locale and the pin state.
 * init() wires the listeners once; the icon is installed when the window is shown or hidden. The
 * coroutines hold a QPointer to this object, because it may be destroyed while they are suspended.
 */
#include "desktop/desktop_tray_service.h"

#include "agent/embedded_agent_service.h"
#include "core/l10n/velstrom_locale.h"
#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_overlay_prefs.h"
#include "desktop/desktop_single_instance.h"
#include "platform/startup_integration.h"
#include "ui/velstrom_toast.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <exception>

namespace velstrom {

DesktopTrayService::DesktopTrayService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

// Defaulted here, where QSystemTrayIcon and QMenu are complete types, as deleting them through
// unique_ptr requires.
DesktopTrayService::~DesktopTrayService() = default;

void DesktopTrayService::init()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // Close prevention lives in the window host; hiding on close arrives as "closeToTray".
    m_listeners << connect(
        m_deps.channel, &DesktopSingleInstance::closeToTrayRequested, this, [this] { hideToTray(true); });
    m_listeners << connect(
        m_deps.overlay, &DesktopOverlayPrefs::enabledChanged, this, &DesktopTrayService::rebuildMenu);
    m_listeners << connect(
        m_deps.overlay, &DesktopOverlayPrefs::mainWindowWanted, this, &DesktopTrayService::showMainWindow);
    if (m_deps.locale)
        m_listeners << connect(m_deps.locale, &VelstromLocale::localeChanged, this, &DesktopTrayService::rebuildMenu);
    // init() does not wait for the pin query; the menu is rebuilt later if the answer differs from
    // m_pinned.
    QCoro::connect(refreshPinned(), this, [] {});
}

QCoro::Task<> DesktopTrayService::refreshPinned()
{
    if (!m_deps.pin)
        co_return;
    QPointer<DesktopTrayService> guard(this);
    const bool pinned = co_await m_deps.pin->isPinned();
    // An answer that arrives during exit must not rebuild the menu.
    if (!guard || m_exiting)
        co_return;
    if (pinned != m_pinned) {
        m_pinned = pinned;
        rebuildMenu();
    }
}

void DesktopTrayService::installTrayIcon()
{
    if (!m_iconInstalled) {
        const QDir assets(m_deps.assetDir);
        // Tried in order: the PNG is used only when the ICO is missing or unreadable.
        for (const QString &name : {QStringLiteral("tray_icon.ico"), QStringLiteral("orvo_mascot.png")}) {
            const QString path = assets.filePath(name);
            if (!QFileInfo::exists(path))
                continue;
            const QIcon icon(path);
            if (icon.isNull() || icon.availableSizes().isEmpty())
                continue; // unreadable: try the next one
            m_iconPath = path;
            if (QSystemTrayIcon::isSystemTrayAvailable()) {
                m_icon = std::make_unique<QSystemTrayIcon>(icon);
                m_icon->setToolTip(tooltip());
                connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
                    // Left click shows; the context menu opens by itself on a right click.
                    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                        showMainWindow();
                });
                m_icon->show();
            }
            // Set even when no system tray is available, so later calls skip the search. With no
            // usable file it stays false and the next call searches again.
            m_iconInstalled = true;
            break;
        }
    }
    rebuildMenu();
}

// The keys are what activateMenuEntry() dispatches on, so both must change together. The pin entry
// is disabled once pinned, and English is used when there is no locale.
QList<DesktopTrayService::MenuEntry> DesktopTrayService::buildEntries() const
{
    const VelstromStrings strings
        = m_deps.locale ? m_deps.locale->strings() : VelstromStrings::forLanguage(QStringLiteral("en"));
    const bool overlayOn = m_deps.overlay && m_deps.overlay->enabled();
    const bool pinned = m_pinned;
    return {
        {QStringLiteral("show"), strings.tr(QStringLiteral("open_velstrom"))},
        {QStringLiteral("toggle_overlay"),
            overlayOn ? QStringLiteral("Hide stats overlay") : QStringLiteral("Show stats overlay")},
        {},
        {QStringLiteral("overlay_settings"), strings.tr(QStringLiteral("overlay_settings"))},
        {},
        {QStringLiteral("pin_taskbar"), pinned ? QStringLiteral("Pinned to taskbar") : QStringLiteral("Pin to taskbar"),
            !pinned},
        {},
        {QStringLiteral("exit"), strings.tr(QStringLiteral("exit_velstrom"))},
    };
}

// Entries are refreshed and menuRebuilt() is emitted even without a tray icon; only the QMenu is
// skipped then.
void DesktopTrayService::rebuildMenu()
{
    m_entries = buildEntries();
    applyMenu();
    Q_EMIT menuRebuilt();
}

void DesktopTrayService::applyMenu()
{
    if (!m_icon)
        return;
    auto menu = std::make_unique<QMenu>();
    for (const MenuEntry &entry : std::as_const(m_entries)) {
        if (entry.separator()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry.label);
        action->setEnabled(entry.enabled);
        // Copied, because entry refers into m_entries, which the next rebuild replaces.
        const QString key = entry.key;
        connect(action, &QAction::triggered, this, [this, key] { activateMenuEntry(key); });
    }
    // setContextMenu() does not take ownership, so m_menu keeps the menu alive. The icon is
    // pointed at the new menu before the assignment destroys the old one.
    m_icon->setContextMenu(menu.get());
    m_menu = std::move(menu);
}

void DesktopTrayService::activateMenuEntry(const QString &key)
{
    if (key == u"show") {
        showMainWindow();
    } else if (key == u"toggle_overlay") {
        toggleOverlay();
    } else if (key == u"overlay_settings") {
        showMainWindow();
        m_deps.overlay->openSettings();
    } else if (key == u"pin_taskbar") {
        QCoro::connect(pinToTaskbar(), this, [] {});
    } else if (key == u"exit") {
        QCoro::connect(exitApp(), this, [] {});
    }
}

void DesktopTrayService::showMainWindow()
{
    // The HUD controller leaves its tray and gaming states before the native show, so the window
    // comes up as the main window.
    m_deps.hud->setTrayOnly(false);
    m_deps.hud->setMainWindowOpen(true);
    m_deps.hud->setGamingHud(false);
    m_deps.hud->forceExit();
    installTrayIcon();
    m_deps.channel->showWindowNative();
}

void DesktopTrayService::focusIfOpen()
{
    // A main window already in its normal form needs only the native call; every other state takes
    // the full switch.
    if (m_deps.hud->mainWindowOpen() && !m_deps.hud->gamingHud() && !m_deps.hud->trayOnly())
        m_deps.channel->showWindowNative();
    else
        showMainWindow();
}

// nativeAlreadyHidden is true when the host has hidden the window itself and reported
// "closeToTray", so no second native hide is sent.
void DesktopTrayService::hideToTray(bool nativeAlreadyHidden)
{
    if (m_hiding)
        return;
    m_hiding = true;
    // A failing icon must not keep the window from being hidden.
    try {
        installTrayIcon();
    } catch (const std::exception &) {
    }
    m_deps.hud->markMainWindowHidden();
    m_deps.hud->setTrayOnly(true);
    if (m_deps.hud->gamingHud())
        m_deps.hud->exitForTray();
    if (!nativeAlreadyHidden)
        m_deps.channel->hideWindowNative();
    m_hiding = false;
}

void DesktopTrayService::toggleOverlay()
{
    const bool nowEnabled = !m_deps.overlay->enabled();
    m_deps.overlay->setEnabled(nowEnabled);
    if (nowEnabled) {
        if (m_deps.hud->mainWindowOpen())
            showMainWindow();
        else
            m_deps.hud->sync(false, true); // the overlay alone
    } else if (!m_deps.hud->mainWindowOpen() && !m_deps.hud->gamingHud()) {
        // With the main window closed and the overlay now off, nothing is left to show.
        m_deps.channel->hideWindowNative();
    }
}

QCoro::Task<> DesktopTrayService::pinToTaskbar()
{
    // A second click while the first request is suspended does nothing.
    if (m_pinning)
        co_return;
    QPointer<DesktopTrayService> guard(this);
    if (m_deps.pin) {
        m_pinning = true;
        const TaskbarPinResult result = co_await m_deps.pin->pinToTaskbar();
        if (!guard)
            co_return;
        m_pinning = false;
        if (m_deps.toasts) {
            if (result.ok)
                m_deps.toasts->success(result.message);
            else
                m_deps.toasts->warning(result.message);
        }
        // The menu shows what the taskbar holds now, not what was hoped for.
        const bool pinned = co_await m_deps.pin->isPinned();
        if (!guard)
            co_return;
        m_pinned = pinned;
    }
    rebuildMenu();
}

QCoro::Task<> DesktopTrayService::exitApp()
{
    if (m_exiting)
        co_return;
    // Never cleared, so exit runs once; refreshPinned() checks it too.
    m_exiting = true;
    QPointer<DesktopTrayService> guard(this);
    if (m_deps.beforeExit) {
        co_await m_deps.beforeExit();
        if (!guard)
            co_return;
    }
    if (m_deps.agent) {
        m_deps.agent->stopWatchdog();
        co_await m_deps.agent->stopIfStarted();
    }
    if (!guard)
        co_return;
    m_deps.hud->forceExit();
    // Disconnected before the icon and menu go, so a late overlay, locale or close signal cannot
    // rebuild the menu or reinstall the icon.
    for (const QMetaObject::Connection &listener : std::as_const(m_listeners))
        disconnect(listener);
    m_listeners.clear();
    // The icon goes first because it still points at the menu.
    m_icon.reset();
    m_menu.reset();
    m_iconInstalled = false;
    // Emitted before endProcess(), so listeners hear of the exit while the process still runs.
    Q_EMIT exited();
    if (m_deps.endProcess)
        m_deps.endProcess();
}

} // namespace velstrom
