#pragma once

#include "platform/startup_integration.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace velstrom {

// Starting with the desktop session on Linux: an XDG autostart entry
// "velstrom.desktop" in the autostart folder, whose Exec line starts either the
// agent's launcher or the application.
class XdgAutostartService final : public WindowsStartupService {
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    static inline const QString entryName = QStringLiteral("velstrom.desktop");
    static inline const QString launcherMissing
        = QStringLiteral("Agent launcher not found. Reinstall Velstrom or rebuild the app.");

    // `openUrl` defaults to the desktop's URL handler.
    XdgAutostartService(StartupPaths paths, UrlOpener openUrl = {});

    QCoro::Task<WindowsStartupMode> getMode() override;
    QCoro::Task<StartupResult> setMode(WindowsStartupMode mode) override;
    QCoro::Task<std::optional<QString>> resolveAgentLauncherPath() override;
    // Opens the autostart folder (made first when missing).
    QCoro::Task<> openStartupSettings() override;

    QString entryPath() const;

    // The Exec value for a command line, quoted and escaped as desktop entries want it.
    static QString execValue(const QStringList &command);
    // The command line an Exec value stands for; empty when it is malformed.
    static QStringList parseExec(const QString &value);

private:
    std::optional<QString> agentFolder() const;

    StartupPaths m_paths;
    UrlOpener m_openUrl;
};

// Linux desktops have no taskbar pinning the application could ask for.
class UnavailableTaskbarPinService final : public WindowsTaskbarPinService {
public:
    static inline const QString message = QStringLiteral("Pinning to the taskbar is available on Windows only.");
    QCoro::Task<bool> isPinned() override { co_return false; }
    QCoro::Task<TaskbarPinResult> pinToTaskbar() override { co_return TaskbarPinResult {false, message}; }
};

} // namespace velstrom
