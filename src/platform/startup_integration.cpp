/*
 * Translates start-up modes to and from text: a launch command line is sorted into a mode by
 * substring, while mode names round-trip exactly through one switch.
 */
#include "platform/startup_integration.h"

namespace velstrom {

WindowsStartupMode StartupModes::fromCommand(const QString &value)
{
    // Lower-casing lets the lower-case markers match whatever the spelling, so
    // "C:\App\VelstromAgent.exe" gives agentOnly.
    const QString lower = value.trimmed().toLower();
    if (lower.isEmpty())
        return WindowsStartupMode::off;
    for (const QLatin1String marker :
        {QLatin1String("start_agent"), QLatin1String("pythonw.exe"), QLatin1String("velstromagent.exe")}) {
        if (lower.contains(marker))
            return WindowsStartupMode::agentOnly;
    }
    return WindowsStartupMode::fullApp;
}

QString StartupModes::name(WindowsStartupMode mode)
{
    switch (mode) {
    case WindowsStartupMode::agentOnly:
        return QStringLiteral("agentOnly");
    case WindowsStartupMode::fullApp:
        return QStringLiteral("fullApp");
    case WindowsStartupMode::off:
        break;
    }
    return QStringLiteral("off");
}

std::optional<WindowsStartupMode> StartupModes::fromName(const QString &name)
{
    for (const WindowsStartupMode mode :
        {WindowsStartupMode::off, WindowsStartupMode::agentOnly, WindowsStartupMode::fullApp}) {
        // Qualified because the parameter hides the function of the same name. The match is
        // case-sensitive, so "AgentOnly" gives nothing.
        if (StartupModes::name(mode) == name)
            return mode;
    }
    return std::nullopt;
}

} // namespace velstrom
