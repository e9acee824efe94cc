/*
 * Keeps the sign-in choice in one desktop entry file: switching off deletes it, the other modes
 * rewrite it whole, and reading the mode parses it back. Writing goes from launcher lookup through
 * argument quoting to an atomic save; reading goes from the key lines through unquoting to a
 * classification of the command. Quoting and unquoting must stay mirror images, or a mode written
 * here could be read back wrongly. Opening the settings shows the folder that holds the entry.
 */
#include "platform/xdg_autostart_service.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velstrom {

namespace {

const QString agentScript = QStringLiteral("velstrom_agent.py");
const QString agentLauncher = QStringLiteral("python/VelstromAgent");

// Characters that need a backslash inside a quoted Exec argument.
bool needsEscape(QChar c)
{
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

struct Entry {
    QString exec;
    bool hidden = false;
};

// Reads only the main group, so an Exec line belonging to another group is ignored. A repeated
// Exec takes the last value, whereas the hidden flag, once set, stays set. A file that cannot be
// opened gives nothing; one without Exec gives an entry with an empty command.
std::optional<Entry> readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    Entry entry;
    bool inMainGroup = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Splitting at the first "=" keeps later ones in the value, as in "Exec=app --x=1". The eq
        // <= 0 test below drops lines without a key.
        const qsizetype eq = line.indexOf(u'=');
        if (!inMainGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            entry.hidden = true;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            entry.hidden = true;
    }
    return entry;
}

} // namespace

XdgAutostartService::XdgAutostartService(StartupPaths paths, UrlOpener openUrl)
    : m_paths(std::move(paths))
    , m_openUrl(std::move(openUrl))
{
    // Calling an empty std::function would throw, so the default is filled in before
    // openStartupSettings() can use it.
    if (!m_openUrl)
        m_openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

QString XdgAutostartService::entryPath() const
{
    return QDir(m_paths.autostartDir).filePath(entryName);
}

QString XdgAutostartService::execValue(const QStringList &command)
{
    QStringList quoted;
    for (const QString &argument : command) {
        QString out = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (needsEscape(c))
                out += u'\\';
            out += c;
        }
        out += u'"';
        quoted << out;
    }
    // Field codes start with "%"; the string level escapes every backslash again.
    QString value = quoted.join(u' ');
    value.replace(u'%', QStringLiteral("%%"));
    // This pass must follow the quoting, because it also doubles the backslashes added there. The
    // argument a$b becomes "a\$b" and then "a\\$b"; a single backslash ends as four.
    value.replace(u'\\', QStringLiteral("\\\\"));
    return value;
}

QStringList XdgAutostartService::parseExec(const QString &value)
{
    // Undo the string level first, then the quoting.
    QString text;
    // An unknown escape yields the character after the backslash, and a lone backslash at the very
    // end is kept.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            text += next == u's' ? QChar(u' ') : next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
        } else {
            text += value.at(i);
        }
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Tells an empty quoted argument from no argument: "" sets it while current stays empty, so an
    // empty string is emitted, whereas repeated spaces add nothing.
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'\\' && i + 1 < text.size() && needsEscape(text.at(i + 1)))
                current += text.at(++i);
            else if (c == u'%' && i + 1 < text.size() && text.at(i + 1) == u'%')
                current += text.at(++i);
            else if (c == u'"')
                inQuotes = false;
            else
                current += c;
        } else if (c == u'"') {
            inQuotes = true;
            any = true;
        } else if (c == u'%' && i + 1 < text.size() && text.at(i + 1) == u'%') {
            current += c;
            ++i;
            any = true;
        } else if (c.isSpace()) {
            if (any)
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // An unclosed quote makes the whole value malformed, and getMode() then reports off.
    if (inQuotes)
        return {};
    if (any)
        arguments << current;
    return arguments;
}

std::optional<QString> XdgAutostartService::agentFolder() const
{
    const QString exeDir = QFileInfo(m_paths.executable).absolutePath();
    // The order is the preference: the agent folder beside the program, the program's own folder,
    // then the working folder.
    const QStringList candidates = {QDir(exeDir).filePath(QStringLiteral("agent")), exeDir,
        m_paths.workingDir.isEmpty() ? QDir::currentPath() : m_paths.workingDir};
    for (const QString &candidate : candidates) {
        const QDir folder(candidate);
        // Script and launcher must both be present, since the command written by setMode() names
        // both.
        if (QFileInfo(folder.filePath(agentScript)).isFile()
            && QFileInfo(folder.filePath(agentLauncher)).isExecutable())
            return QDir::cleanPath(folder.absolutePath());
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> XdgAutostartService::resolveAgentLauncherPath()
{
    const std::optional<QString> folder = agentFolder();
    if (!folder)
        co_return std::nullopt;
    co_return QDir(*folder).filePath(agentLauncher);
}

QCoro::Task<WindowsStartupMode> XdgAutostartService::getMode()
{
    const std::optional<Entry> entry = readEntry(entryPath());
    if (!entry || entry->hidden)
        co_return WindowsStartupMode::off;
    const QStringList command = parseExec(entry->exec);
    if (command.isEmpty())
        co_return WindowsStartupMode::off;
    // The Linux launcher's name has no ".exe" and matches none of the markers in fromCommand(),
    // which could then report fullApp. Comparing file names recognises it whatever its folder.
    if (QFileInfo(command.constFirst()).fileName() == QFileInfo(agentLauncher).fileName())
        co_return WindowsStartupMode::agentOnly;
    co_return StartupModes::fromCommand(command.join(u' '));
}

QCoro::Task<StartupResult> XdgAutostartService::setMode(WindowsStartupMode mode)
{
    const QString path = entryPath();
    if (mode == WindowsStartupMode::off) {
        // Switching off twice succeeds: a missing file already counts as removed.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            co_return StartupResult {false, QStringLiteral("Could not remove %1.").arg(path)};
        co_return StartupResult {true, QStringLiteral("Removed from startup.")};
    }
    QStringList command;
    QString success;
    if (mode == WindowsStartupMode::agentOnly) {
        const std::optional<QString> launcher = co_await resolveAgentLauncherPath();
        if (!launcher)
            co_return StartupResult {false, launcherMissing};
        // The script sits one level above the launcher's folder: /opt/v/agent/python/VelstromAgent
        // gives /opt/v/agent/python/../velstrom_agent.py, which the next line cleans to
        // /opt/v/agent/velstrom_agent.py.
        command = {*launcher, QDir(QFileInfo(*launcher).absolutePath()).filePath(QStringLiteral("../") + agentScript)};
        command.last() = QDir::cleanPath(command.last());
        success = QStringLiteral("PC agent will start in the background when you sign in.");
    } else {
        command = {m_paths.executable};
        success = QStringLiteral("Velstrom will open when you sign in.");
    }
    for (const QString &argument : std::as_const(command)) {
        // A line break would end the entry's line early.
        if (argument.contains(u'\n') || argument.contains(u'\r'))
            co_return StartupResult {false, QStringLiteral("The path %1 cannot start with the session.").arg(argument)};
    }
    if (!QDir().mkpath(m_paths.autostartDir))
        co_return StartupResult {false, QStringLiteral("Could not create %1.").arg(m_paths.autostartDir)};
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velstrom\n"
                                         "Comment=Velstrom PC companion\nExec=%1\nTerminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(command));
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves an earlier entry intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        co_return StartupResult {false, QStringLiteral("Could not write %1: %2").arg(path, file.errorString())};
    co_return StartupResult {true, success};
}

QCoro::Task<> XdgAutostartService::openStartupSettings()
{
    QDir().mkpath(m_paths.autostartDir);
    m_openUrl(QUrl::fromLocalFile(m_paths.autostartDir));
    co_return;
}

} // namespace velstrom
