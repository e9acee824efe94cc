#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velstrom {

class ProcessRunner;

// What starts when the user signs in to the desktop session.
enum class WindowsStartupMode { off, agentOnly, fullApp };

struct StartupResult {
    bool ok = false;
    QString message; // shown to the user
};

struct TaskbarPinResult {
    bool ok = false;
    QString message; // shown to the user
};

// Starting with the user's session. Windows keeps the choice in the per-user
// Run key; Linux desktops in an autostart entry. Nothing here throws: every
// failure is a not-ok result or the default answer.
class WindowsStartupService {
public:
    virtual ~WindowsStartupService() = default;
    virtual QCoro::Task<WindowsStartupMode> getMode() = 0;
    virtual QCoro::Task<StartupResult> setMode(WindowsStartupMode mode) = 0;
    // The launcher that starts the agent alone, hidden; nothing when none is installed.
    virtual QCoro::Task<std::optional<QString>> resolveAgentLauncherPath() = 0;
    // The system's own list of start-up programs.
    virtual QCoro::Task<> openStartupSettings() = 0;
};

// Pinning the application to the taskbar.
class WindowsTaskbarPinService {
public:
    virtual ~WindowsTaskbarPinService() = default;
    virtual QCoro::Task<bool> isPinned() = 0;
    virtual QCoro::Task<TaskbarPinResult> pinToTaskbar() = 0;
};

// Where the application lives, for the start-up entry and the shortcut.
struct StartupPaths {
    QString executable; // absolute path of the running program
    QString workingDir; // the current working folder
    QString autostartDir; // Linux: the autostart folder (~/.config/autostart)
};

namespace StartupModes {
// The mode a start-up command line stands for: the agent alone when it names
// one of the agent's launchers, otherwise the whole application.
WindowsStartupMode fromCommand(const QString &value);
QString name(WindowsStartupMode mode);
std::optional<WindowsStartupMode> fromName(const QString &name);
} // namespace StartupModes

// The services of the platform this build runs on.
std::unique_ptr<WindowsStartupService> createNativeStartupService(ProcessRunner *runner, StartupPaths paths);
std::unique_ptr<WindowsTaskbarPinService> createNativeTaskbarPinService(ProcessRunner *runner, StartupPaths paths);

} // namespace velstrom
