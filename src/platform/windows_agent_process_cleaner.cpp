/*
 * Ends agent processes by running Windows command-line tools one after another through the runner.
 * Processes are picked by image name, by script name in their command line, by listening TCP port
 * or by process id. The port route first runs netstat, has its output parsed into ids and then
 * issues a taskkill per id. Standard exceptions from the runner are swallowed, so callers get no
 * word of success or failure.
 */
#include "platform/windows_agent_process_cleaner.h"

#include "platform/process_runner.h"

#include <QRegularExpression>

#include <chrono>
#include <exception>

namespace velstrom {

using namespace std::chrono_literals;

namespace {
constexpr auto commandTimeout = 15s;
}

const QString WindowsAgentProcessCleaner::orphanAgentScript = QStringLiteral(
    "Get-CimInstance Win32_Process -ErrorAction SilentlyContinue | Where-Object { $_.CommandLine -like "
    "'*velstrom_agent.py*' } | ForEach-Object { Stop-Process -Id $_.ProcessId -Force -ErrorAction "
    "SilentlyContinue }");

WindowsAgentProcessCleaner::WindowsAgentProcessCleaner(ProcessRunner *runner)
    : m_runner(runner)
{
}

QCoro::Task<> WindowsAgentProcessCleaner::killOrphanAgentProcesses()
{
    // Built before the first co_await: g++ 12 cannot keep brace lists across one.
    const QList<QStringList> commands = {
        {QStringLiteral("taskkill"), QStringLiteral("/F"), QStringLiteral("/IM"), QStringLiteral("VelstromAgent.exe"),
            QStringLiteral("/T")},
        {QStringLiteral("powershell"), QStringLiteral("-NoProfile"), QStringLiteral("-Command"), orphanAgentScript},
        {QStringLiteral("taskkill"), QStringLiteral("/F"), QStringLiteral("/IM"),
            QStringLiteral("VelstromSensorHost.exe"), QStringLiteral("/T")},
    };
    // One try block covers the whole loop, so an exception from one command skips those after it.
    try {
        for (const QStringList &command : commands)
            co_await m_runner->run(command.constFirst(), command.mid(1), commandTimeout);
    } catch (const std::exception &) {
        // Best effort: the spawn goes ahead either way.
    }
}

QList<qint64> WindowsAgentProcessCleaner::listeningPids(const QByteArray &netstatOutput, quint16 port)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QString suffix = QLatin1Char(':') + QString::number(port);
    QList<qint64> pids;
    const QStringList lines = QString::fromLocal8Bit(netstatOutput).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.toUpper().contains(QLatin1String("LISTENING")))
            continue;
        const QStringList fields = line.trimmed().split(whitespace, Qt::SkipEmptyParts);
        if (fields.size() < 2 || !fields.at(1).endsWith(suffix))
            continue;
        bool ok = false;
        const qint64 pid = fields.constLast().toLongLong(&ok);
        // Id 0 and unparsable text are dropped, and a process with several matching sockets is
        // listed once.
        if (ok && pid > 0 && !pids.contains(pid))
            pids.append(pid);
    }
    return pids;
}

QCoro::Task<> WindowsAgentProcessCleaner::killListenersOnPort(quint16 port, std::optional<qint64> keepPid)
{
    const QStringList netstatArgs = {QStringLiteral("-ano"), QStringLiteral("-p"), QStringLiteral("TCP")};
    try {
        const ProcessResult netstat = co_await m_runner->run(QStringLiteral("netstat"), netstatArgs, commandTimeout);
        for (qint64 pid : listeningPids(netstat.standardOutput, port)) {
            if (keepPid && *keepPid == pid)
                continue;
            const QStringList args = {QStringLiteral("/F"), QStringLiteral("/PID"), QString::number(pid)};
            co_await m_runner->run(QStringLiteral("taskkill"), args, commandTimeout);
        }
    } catch (const std::exception &) {
    }
}

QCoro::Task<> WindowsAgentProcessCleaner::forceKillTree(qint64 pid)
{
    // Without /T the child processes of pid would be left running.
    const QStringList args = {QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/PID"), QString::number(pid)};
    try {
        co_await m_runner->run(QStringLiteral("taskkill"), args, commandTimeout);
    } catch (const std::exception &) {
    }
}

} // namespace velstrom
