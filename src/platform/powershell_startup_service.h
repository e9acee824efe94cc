#pragma once

#include "platform/startup_integration.h"

#include <QStringList>

#include <chrono>

namespace velstrom {

// PowerShell command texts for the Run key and the taskbar. Paths are
// single-quoted with every single quote doubled.
namespace PowerShell {
inline const QString program = QStringLiteral("powershell");
inline const QString runKey = QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString valueName = QStringLiteral("Velstrom");

// 'text' with every single quote (and its typographic forms, which PowerShell
// also ends a string at) doubled.
QString quote(const QString &text);
// "-NoProfile", "-Command", the command.
QStringList arguments(const QString &command);

QString readRunValue();
QString removeRunValue();
QString setRunValue(const QString &value);
QString openStartupApps();
QString isPinned(const QString &executable);
QString pin(const QString &executable);
} // namespace PowerShell

// The Run-key value "Velstrom", read and written through PowerShell.
class PowerShellStartupService final : public WindowsStartupService {
public:
    PowerShellStartupService(ProcessRunner *runner, StartupPaths paths);

    QCoro::Task<WindowsStartupMode> getMode() override;
    QCoro::Task<StartupResult> setMode(WindowsStartupMode mode) override;
    QCoro::Task<std::optional<QString>> resolveAgentLauncherPath() override;
    QCoro::Task<> openStartupSettings() override;

    static inline const QString launcherName = QStringLiteral("start_agent.vbs");
    static inline const QString launcherMissing
        = QStringLiteral("Agent launcher not found. Reinstall Velstrom or rebuild the Windows app.");

private:
    ProcessRunner *m_runner;
    StartupPaths m_paths;
};

// The taskbar's pinned shortcuts, read and made through PowerShell.
class PowerShellTaskbarPinService final : public WindowsTaskbarPinService {
public:
    PowerShellTaskbarPinService(ProcessRunner *runner, StartupPaths paths);

    QCoro::Task<bool> isPinned() override;
    QCoro::Task<TaskbarPinResult> pinToTaskbar() override;

    static inline const QString pinFailed
        = QStringLiteral("Could not pin to taskbar. Use Start \u2192 right-click Velstrom \u2192 Pin to taskbar.");

private:
    ProcessRunner *m_runner;
    StartupPaths m_paths;
};

} // namespace velstrom
