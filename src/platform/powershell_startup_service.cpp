/*
 * Controls Windows sign-in startup and the taskbar pin by building PowerShell commands as text and
 * running them through ProcessRunner. The PowerShell functions only compose scripts; the two
 * services run them and turn exit code, output or a caught std::exception into a result. The pin
 * scripts are put together from shared fragments that pass $exe, $dir and $found between them,
 * which fixes the order of the fragments.
 */
#include "platform/powershell_startup_service.h"

#include "platform/process_runner.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace velstrom {

namespace {

constexpr std::chrono::milliseconds commandTimeout = std::chrono::seconds(20);

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The folder part of a Windows or Unix path, without touching the disk.
QString folderOf(const QString &path)
{
    // QFileInfo would not split at a backslash outside Windows, so both separators are searched.
    // C:\Apps\V.exe is cut at 7 and gives C:\Apps; a path with no separator, or only a leading
    // one, comes back whole.
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return cut <= 0 ? path : path.left(cut);
}

QString pinnedFolderLine()
{
    return QStringLiteral("$dir = Join-Path $env:APPDATA 'Microsoft\\Internet Explorer\\Quick Launch\\User "
                          "Pinned\\TaskBar'; ");
}

// Prints nothing; sets $found when a readable shortcut there targets $exe.
QString findPinnedLine()
{
    // $exe and $dir must be set before this runs. The inner try skips a shortcut that can't be
    // read, and -ieq ignores case as Windows paths do.
    return QStringLiteral("$found = $false; $shell = New-Object -ComObject WScript.Shell; "
                          "foreach ($lnk in Get-ChildItem -LiteralPath $dir -Filter '*.lnk' -ErrorAction "
                          "SilentlyContinue) { try { if ($shell.CreateShortcut($lnk.FullName).TargetPath -ieq $exe) { "
                          "$found = $true; break } } catch { } }; ");
}

QString errorText(const std::exception &error)
{
    if (const auto *process = dynamic_cast<const ProcessError *>(&error))
        return process->message();
    return QString::fromLocal8Bit(error.what());
}

QCoro::Task<ProcessResult> runPowerShell(ProcessRunner *runner, QString command)
{
    QStringList arguments = PowerShell::arguments(command);
    const QString program = PowerShell::program;
    ProcessResult result = co_await runner->run(program, arguments, commandTimeout);
    co_return result;
}

} // namespace

// Each quote mark is doubled, which PowerShell reads as one literal mark: it's becomes 'it''s'.
QString PowerShell::quote(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        // PowerShell ends a single-quoted string at any of these.
        if (c == u'\'' || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) || c == QChar(0x201B))
            out += c;
        out += c;
    }
    out += u'\'';
    return out;
}

QStringList PowerShell::arguments(const QString &command)
{
    // -NoProfile keeps the user's profile script from running, whose output would mix with the
    // text that the services parse.
    return {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), command};
}

QString PowerShell::readRunValue()
{
    // The two-argument arg() fills both places of %2 in one pass: the name serves as the filter
    // and as the property to print. A missing value prints nothing.
    return QStringLiteral("(Get-ItemProperty -Path '%1' -Name '%2' -ErrorAction SilentlyContinue).%2")
        .arg(runKey, valueName);
}

QString PowerShell::removeRunValue()
{
    return QStringLiteral("Remove-ItemProperty -Path '%1' -Name '%2' -ErrorAction SilentlyContinue")
        .arg(runKey, valueName);
}

QString PowerShell::setRunValue(const QString &value)
{
    // Joining with + leaves a %1 inside the value untouched, which chained arg() calls would not
    // ensure.
    return QStringLiteral("Set-ItemProperty -Path '") + runKey + QStringLiteral("' -Name '") + valueName
        + QStringLiteral("' -Value ") + quote(value);
}

QString PowerShell::openStartupApps()
{
    return QStringLiteral("Start-Process ms-settings:startupapps");
}

QString PowerShell::isPinned(const QString &executable)
{
    // The answer is the word true or false on standard output, which the service compares. A
    // missing folder answers false at once.
    return QStringLiteral("$exe = ") + quote(nativePath(executable)) + QStringLiteral("; ") + pinnedFolderLine()
        + QStringLiteral("if (-not (Test-Path -LiteralPath $dir)) { 'false'; exit 0 }; ") + findPinnedLine()
        + QStringLiteral("if ($found) { 'true' } else { 'false' }");
}

// Saves Velstrom.lnk in the Start menu's programs folder first, since the shell verb acts on that
// shortcut. The verb alone doesn't prove a pin, so after 400 ms the pinned folder is searched for
// a shortcut to $exe. $pinned starts as false, so an error inside the try gives PARTIAL with the
// shortcut still in place. The word before the bar is what pinToTaskbar() looks for.
QString PowerShell::pin(const QString &executable)
{
    const QString exe = nativePath(executable);
    const QString folder = nativePath(folderOf(executable));
    return QStringLiteral("$exe = ") + quote(exe) + QStringLiteral("; $work = ") + quote(folder)
        + QStringLiteral("; $programs = [Environment]::GetFolderPath('Programs'); "
                         "$link = Join-Path $programs 'Velstrom.lnk'; "
                         "$ws = New-Object -ComObject WScript.Shell; $s = $ws.CreateShortcut($link); "
                         "$s.TargetPath = $exe; $s.WorkingDirectory = $work; $s.Description = 'Velstrom'; $s.Save(); "
                         "$pinned = $false; try { ")
        + pinnedFolderLine()
        + QStringLiteral(
            "$item = (New-Object -ComObject Shell.Application).Namespace($programs).ParseName('Velstrom.lnk'); "
            "$item.InvokeVerb('taskbarpin'); Start-Sleep -Milliseconds 400; ")
        + findPinnedLine()
        + QStringLiteral("$pinned = $found } catch { }; "
                         "if ($pinned) { 'OK|Pinned to taskbar.' } else { 'PARTIAL|Shortcut added to Start. If it is "
                         "not on the taskbar, open Start, right-click Velstrom, then Pin to taskbar.' }");
}

PowerShellStartupService::PowerShellStartupService(ProcessRunner *runner, StartupPaths paths)
    : m_runner(runner)
    , m_paths(std::move(paths))
{
}

QCoro::Task<WindowsStartupMode> PowerShellStartupService::getMode()
{
    QString value;
    try {
        const ProcessResult result = co_await runPowerShell(m_runner, PowerShell::readRunValue());
        // A failed run leaves the value empty, so fromCommand() gets the same input as when no
        // startup entry exists.
        if (result.exitCode == 0 && !result.crashed)
            value = QString::fromLocal8Bit(result.standardOutput).trimmed();
    } catch (const std::exception &) {
        value.clear();
    }
    co_return StartupModes::fromCommand(value);
}

QCoro::Task<std::optional<QString>> PowerShellStartupService::resolveAgentLauncherPath()
{
    const QString exeDir = QFileInfo(m_paths.executable).absolutePath();
    // The order is the priority: the agent folder beside the executable, then the executable's own
    // folder, then the working directory. The first candidate that is a file wins; a folder of
    // that name doesn't count.
    const QStringList candidates = {
        QDir(exeDir).filePath(QStringLiteral("agent/") + launcherName),
        QDir(exeDir).filePath(launcherName),
        QDir(m_paths.workingDir.isEmpty() ? QDir::currentPath() : m_paths.workingDir).filePath(launcherName),
    };
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            co_return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(candidate).absoluteFilePath()));
    }
    co_return std::nullopt;
}

QCoro::Task<StartupResult> PowerShellStartupService::setMode(WindowsStartupMode mode)
{
    try {
        QString command;
        QString success;
        if (mode == WindowsStartupMode::off) {
            command = PowerShell::removeRunValue();
            success = QStringLiteral("Removed from Windows startup.");
        } else if (mode == WindowsStartupMode::agentOnly) {
            const std::optional<QString> launcher = co_await resolveAgentLauncherPath();
            if (!launcher)
                co_return StartupResult {false, launcherMissing};
            // There are two layers of quoting: the double quotes stay in the stored command and
            // hold a path with spaces together, while setRunValue() adds the single quotes that
            // PowerShell removes.
            command = PowerShell::setRunValue(QStringLiteral("wscript.exe \"") + *launcher + u'"');
            success = QStringLiteral("PC agent will start in the background when you sign in.");
        } else {
            command = PowerShell::setRunValue(u'"' + nativePath(m_paths.executable) + u'"');
            success = QStringLiteral("Velstrom will open when you sign in to Windows.");
        }
        const ProcessResult result = co_await runPowerShell(m_runner, command);
        // Removing is judged like writing: a failed command is never reported as done.
        if (result.exitCode != 0 || result.crashed) {
            QString message = QString::fromLocal8Bit(result.standardError).trimmed();
            if (message.isEmpty())
                message = QStringLiteral("PowerShell ended with code %1.").arg(result.exitCode);
            co_return StartupResult {false, message};
        }
        co_return StartupResult {true, success};
    } catch (const std::exception &error) {
        co_return StartupResult {false, errorText(error)};
    }
}

QCoro::Task<> PowerShellStartupService::openStartupSettings()
{
    try {
        co_await runPowerShell(m_runner, PowerShell::openStartupApps());
    } catch (const std::exception &) {
        // The settings page is a convenience; nothing to report.
    }
}

PowerShellTaskbarPinService::PowerShellTaskbarPinService(ProcessRunner *runner, StartupPaths paths)
    : m_runner(runner)
    , m_paths(std::move(paths))
{
}

QCoro::Task<bool> PowerShellTaskbarPinService::isPinned()
{
    try {
        const ProcessResult result = co_await runPowerShell(m_runner, PowerShell::isPinned(m_paths.executable));
        // Just the printed word counts here, so a failed run that prints nothing reads as not
        // pinned.
        co_return QString::fromLocal8Bit(result.standardOutput).trimmed().toLower() == QLatin1String("true");
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<TaskbarPinResult> PowerShellTaskbarPinService::pinToTaskbar()
{
    try {
        const ProcessResult result = co_await runPowerShell(m_runner, PowerShell::pin(m_paths.executable));
        const QString output = QString::fromLocal8Bit(result.standardOutput).trimmed();
        // Both prefixes count as success, because PARTIAL still means the Start shortcut was made.
        // From "OK|Pinned to taskbar." the first three characters are cut and the rest becomes the
        // message.
        for (const QString &prefix : {QStringLiteral("OK|"), QStringLiteral("PARTIAL|")}) {
            if (output.startsWith(prefix))
                co_return TaskbarPinResult {true, output.mid(prefix.size())};
        }
        const QString error = QString::fromLocal8Bit(result.standardError).trimmed();
        co_return TaskbarPinResult {false, error.isEmpty() ? pinFailed : error};
    } catch (const std::exception &error) {
        co_return TaskbarPinResult {false, errorText(error)};
    }
}

} // namespace velstrom
