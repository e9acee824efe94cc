/*
 * Keeps a local agent available: it finds the agent's script, adopts an agent that already answers
 * or starts one, and pings it periodically. startIfNeeded() and restart() store the folder that
 * the watchdog and the exit handler reuse, and they all start agents through spawnAgent(). m_owned
 * holds a process started here, m_adoptedExternal marks one that was merely found, and
 * m_stopRequested keeps suspended work from starting another. Other calls can run during a
 * co_await, or the service can go away, so methods such as spawnAgent() check a QPointer guard
 * before touching members again.
 */
#include "agent/embedded_agent_service.h"

#include "agent/agent_console_log.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "platform/agent_process_cleaner.h"
#include "platform/process_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <QCoroTimer>

#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcAgentSupervisor, "velstrom.agent.supervisor", QtWarningMsg)

namespace velstrom {

EmbeddedAgentService::EmbeddedAgentService(HttpClient *http, ProcessRunner *runner, AgentProcessCleaner *cleaner,
    const Clock *clock, Options options, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_runner(runner)
    , m_cleaner(cleaner)
    , m_clock(clock)
    , m_options(std::move(options))
{
    m_watchdog.setInterval(m_options.watchdogPeriod);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        // A tick that is still killing or starting an agent is not overtaken.
        if (!m_tickInFlight)
            watchdogTick();
    });
}

EmbeddedAgentService::~EmbeddedAgentService()
{
    // An owned agent does not outlive the application; an adopted one does.
    if (m_owned) {
        // Disconnected first, so the exit caused by the kill does not run handleExit() on an
        // object being destroyed.
        m_owned->disconnect(this);
        m_owned->kill();
    }
}

std::optional<qint64> EmbeddedAgentService::ownedProcessId() const
{
    if (!m_owned)
        return std::nullopt;
    return m_owned->processId();
}

quint16 EmbeddedAgentService::agentPort() const
{
    // A base that ends in ":5055" gives 5055; one without a port gives 5000.
    return static_cast<quint16>(QUrl(m_options.localAgentBase).port(5000));
}

void EmbeddedAgentService::setRunning(bool running)
{
    // Signals only a change, so the watchdog can report the same state on each tick.
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

void EmbeddedAgentService::adopt()
{
    m_adoptedExternal = true;
    m_failedChecks = 0;
    setRunning(true);
}

void EmbeddedAgentService::ensureWatchdog()
{
    // Starting an active timer again would restart its interval and postpone the next tick.
    if (!m_watchdog.isActive())
        m_watchdog.start();
}

void EmbeddedAgentService::stopWatchdog()
{
    m_watchdog.stop();
}

// Only status 200 counts as alive. Standard exceptions from the client become false, so callers
// need no handling for an agent that cannot be reached.
QCoro::Task<bool> EmbeddedAgentService::probe()
{
    HttpRequest request;
    request.url = QUrl(m_options.localAgentBase + QStringLiteral("/ping"));
    request.headers = {{"Accept", "application/json"}};
    request.timeout = m_options.probeTimeout;
    try {
        const HttpResponse response = co_await m_http->send(std::move(request));
        co_return response.status == 200;
    } catch (const std::exception &) {
        co_return false;
    }
}

// Looks beside the executable first, then in the build output with Release before Debug, and last
// in the working directory itself. The first folder that holds the script wins.
QCoro::Task<std::optional<QString>> EmbeddedAgentService::resolveAgentDir()
{
    QStringList candidates;
    if (!m_options.executableDir.isEmpty())
        candidates << QDir(m_options.executableDir).filePath(QStringLiteral("agent"));
    const QDir cwd(m_options.workingDir.isEmpty() ? QDir::currentPath() : m_options.workingDir);
    for (const QString &config : {QStringLiteral("Release"), QStringLiteral("Debug")}) {
        candidates << cwd.filePath(QStringLiteral("build/windows/x64/runner/%1/agent").arg(config));
    }
    candidates << cwd.path();
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(QDir(candidate).filePath(scriptName)))
            co_return QDir::cleanPath(QDir(candidate).absolutePath());
    }
    co_return std::nullopt;
}

QCoro::Task<> EmbeddedAgentService::startIfNeeded()
{
    QPointer<EmbeddedAgentService> guard(this);
    m_stopRequested = false;
    const std::optional<QString> folder = co_await resolveAgentDir();
    if (!guard || !folder)
        co_return;
    m_agentDir = folder;
    const bool alive = co_await probe();
    if (!guard)
        co_return;
    if (alive) {
        // An answer while a process is owned is taken as that process, so it is not marked as
        // adopted.
        if (!m_owned)
            m_adoptedExternal = true;
        m_failedChecks = 0;
        setRunning(true);
    } else if (!m_owned) {
        m_adoptedExternal = false;
        co_await spawnAgent(*folder);
        if (!guard)
            co_return;
    }
    // Also started after a refused or failed spawn, so later ticks can try again.
    ensureWatchdog();
}

// A sliding window over successful starts, which launch() records; refused and failed attempts do
// not count. With a limit of 3, for example, a fourth start is refused until the oldest of the
// three has left the window.
bool EmbeddedAgentService::spawnRateLimited()
{
    const QDateTime now = m_clock->now();
    const qint64 windowMs = m_options.rateWindow.count();
    m_recentSpawns.removeIf([&](const QDateTime &at) { return at.msecsTo(now) > windowMs; });
    return m_recentSpawns.size() >= m_options.spawnsPerWindow;
}

// Prefers a launcher bundled in the agent's "python" folder, then the first name the runner can
// find. If none is found, the first name is returned anyway, so the search list must not be empty.
QString EmbeddedAgentService::chooseExecutable(const QString &folder) const
{
    const QDir launchers(QDir(folder).filePath(QStringLiteral("python")));
    for (const QString &name : AgentLauncherNames::bundled()) {
        const QString path = launchers.filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    const QStringList onPath = AgentLauncherNames::searchPath();
    for (const QString &name : onPath) {
        if (!m_runner->findExecutable(name).isEmpty())
            return name;
    }
    return onPath.constFirst();
}

QCoro::Task<> EmbeddedAgentService::launch(QString folder)
{
    QPointer<EmbeddedAgentService> guard(this);
    const QString executable = chooseExecutable(folder);
    // Shared by the two signal handlers below, which outlive this coroutine.
    auto log = std::make_shared<AgentConsoleLog>();
    if (!log->open(folder))
        qCWarning(lcAgentSupervisor) << "cannot open the agent log in" << folder;
    // Written before the start, so a failed start leaves a trace too. If the log could not be
    // opened, the writes do nothing.
    log->writeSpawn(m_clock->now(), executable);

    ProcessSpec processSpec;
    processSpec.program = executable;
    processSpec.arguments = {QDir(folder).filePath(scriptName)};
    processSpec.workingDirectory = folder;
    // Lets a development agent follow a moved local base; the real agent
    // ignores it.
    processSpec.extraEnvironment.insert(QStringLiteral("VELSTROM_AGENT_PORT"), QString::number(agentPort()));
    std::unique_ptr<OwnedProcess> started;
    try {
        // Awaited: the interface keeps running while the child comes up.
        started = co_await m_runner->start(std::move(processSpec));
    } catch (...) {
        // A service that went away meanwhile may have taken its clock with it.
        log->writeExit(-1, guard ? m_clock->now() : QDateTime::currentDateTime());
        throw;
    }
    if (!guard || m_stopRequested) {
        // Stopped (or gone) while the child came up: it must not live on unowned.
        started->kill();
        log->writeExit(-1, guard ? m_clock->now() : QDateTime::currentDateTime());
        co_return;
    }
    // Ownership passes from the unique_ptr to the Qt parent, which deletes the process object
    // along with the service.
    OwnedProcess *process = started.release();
    process->setParent(this);
    const qint64 pid = process->processId();

    m_recentSpawns.append(m_clock->now());
    m_owned = process;
    m_adoptedExternal = false;
    m_spawnedAt = m_clock->now();
    m_failedChecks = 0;
    setRunning(true);
    qCDebug(lcAgentSupervisor) << "agent started" << executable << "pid" << pid;

    connect(process, &OwnedProcess::outputReceived, this, [log](const QByteArray &chunk) { log->append(chunk); });
    connect(process, &OwnedProcess::finished, this, [this, log, process, pid](int exitCode) {
        log->writeExit(exitCode, m_clock->now());
        // Deleted later because the process is still emitting this signal. The pid was captured
        // earlier so that handleExit() does not need the object.
        process->deleteLater();
        handleExit(pid, exitCode);
    });
}

QCoro::Task<> EmbeddedAgentService::spawnAgent(QString folder)
{
    // Allows one attempt at a time and one owned process. A call turned away here does not emit
    // spawnAttemptFinished.
    if (m_stopRequested || m_spawnInFlight || m_owned)
        co_return;
    QPointer<EmbeddedAgentService> guard(this);
    m_spawnInFlight = true;
    try {
        if (spawnRateLimited()) {
            qCDebug(lcAgentSupervisor) << "spawn refused: too many starts in the window";
        } else if (co_await probe()) {
            if (guard)
                adopt();
        } else {
            if (!guard)
                co_return;
            co_await m_cleaner->killOrphanAgentProcesses();
            // Probed again because an agent may have come up during the cleanup; adopting it
            // avoids starting a second one.
            const bool aliveNow = guard && co_await probe();
            if (!guard)
                co_return;
            if (aliveNow)
                adopt();
            else if (!m_stopRequested && QFileInfo::exists(QDir(folder).filePath(scriptName)))
                co_await launch(folder); // a stop that came in meanwhile must not be followed by a start
        }
    } catch (const std::exception &error) {
        qCDebug(lcAgentSupervisor) << "spawn failed:" << error.what();
        if (guard) {
            m_owned = nullptr;
            m_spawnedAt.reset();
            setRunning(false);
        }
    }
    if (!guard)
        co_return;
    // Reached after a refusal, an adoption, a start or a caught failure alike. If the flag stayed
    // set, later spawns would be turned away.
    m_spawnInFlight = false;
    Q_EMIT spawnAttemptFinished();
}

QCoro::Task<> EmbeddedAgentService::handleExit(qint64 pid, int exitCode)
{
    QPointer<EmbeddedAgentService> guard(this);
    // The exit of a process that was already replaced or taken changes nothing.
    if (!m_owned || m_owned->processId() != pid) {
        // Deliberate kills clear m_owned through takeOwned() before the process ends, so their
        // exits land here and do not trigger a new start.
        Q_EMIT exitHandled(exitCode);
        co_return;
    }
    m_owned = nullptr;
    m_spawnedAt.reset();
    setRunning(false);
    if (!m_stopRequested) {
        co_await QCoro::sleepFor(exitCode != 0 ? m_options.delayAfterFailedExit : m_options.delayAfterCleanExit);
        if (!guard)
            co_return;
        // Checked again because a stop or another start may have come in during the pause.
        if (!m_stopRequested && !m_owned) {
            const bool alive = co_await probe();
            if (!guard)
                co_return;
            // Something answers although the owned process is gone, so it is adopted. If nothing
            // answers, exit code 1 leads to a new spawn here, while exit code 0 waits for the
            // watchdog's failed checks.
            if (alive) {
                m_adoptedExternal = true;
                setRunning(true);
            } else if (exitCode != 0 && m_agentDir) {
                // A clean exit is left to the watchdog.
                co_await spawnAgent(*m_agentDir);
                if (!guard)
                    co_return;
            }
        }
    }
    Q_EMIT exitHandled(exitCode);
}

QCoro::Task<> EmbeddedAgentService::watchdogTick()
{
    QPointer<EmbeddedAgentService> guard(this);
    if (m_stopRequested || !m_agentDir) {
        Q_EMIT watchdogTickFinished();
        co_return;
    }
    m_tickInFlight = true;
    const bool alive = co_await probe();
    if (!guard)
        co_return;
    if (alive) {
        m_failedChecks = 0;
        // A stop during the probe clears both marks, so a late answer cannot switch the state back
        // to running.
        if (m_owned || m_adoptedExternal)
            setRunning(true);
    } else if (m_spawnedAt && m_spawnedAt->msecsTo(m_clock->now()) < m_options.spawnGrace.count()) {
        // A fresh agent gets time to come up; its silence is not counted.
    } else if (++m_failedChecks >= m_options.failedChecksBeforeAction && !m_stopRequested) {
        // With a limit of 3, two silent ticks only count and the third gets here. The count
        // restarts so that the next agent gets the full number again.
        m_failedChecks = 0;
        if (!m_owned) {
            // There is no process handle for an adopted agent, so it is only let go; spawnAgent()
            // runs the orphan cleanup before it launches a replacement.
            if (m_adoptedExternal) {
                m_adoptedExternal = false;
                setRunning(false);
            }
            co_await spawnAgent(*m_agentDir);
        } else {
            QPointer<OwnedProcess> hung = takeOwned();
            setRunning(false);
            co_await killProcess(hung);
            if (!guard)
                co_return;
            co_await QCoro::sleepFor(m_options.respawnPause);
            if (!guard)
                co_return;
            if (m_agentDir)
                co_await spawnAgent(*m_agentDir);
        }
        if (!guard)
            co_return;
    }
    // Cleared only after any kill, pause and spawn, so timer ticks that fall in between are
    // skipped.
    m_tickInFlight = false;
    Q_EMIT watchdogTickFinished();
}

// Gives up ownership ahead of a deliberate kill, so handleExit() does not take the exit for a
// crash. The returned pointer turns null if the process object is deleted while the caller waits.
QPointer<OwnedProcess> EmbeddedAgentService::takeOwned()
{
    QPointer<OwnedProcess> taken = m_owned;
    m_owned = nullptr;
    m_spawnedAt.reset();
    return taken;
}

QCoro::Task<> EmbeddedAgentService::killProcess(QPointer<OwnedProcess> process)
{
    if (!process)
        co_return;
    // Read up front, since the process object may be gone after the wait.
    const qint64 pid = process->processId();
    process->terminate();
    // A polite end comes first; only a process that outlasts killWait is forced, and then it is
    // waited for once more.
    if (co_await process->waitForExit(m_options.killWait) || !process)
        co_return;
    // Without a valid pid the process tree cannot be addressed, so only the process itself is
    // killed.
    if (pid < 1)
        process->kill();
    else
        co_await m_cleaner->forceKillTree(pid);
    // Reap it so its exit line reaches the log.
    if (process)
        co_await process->waitForExit(m_options.killWait);
}

QCoro::Task<> EmbeddedAgentService::restart()
{
    QPointer<EmbeddedAgentService> guard(this);
    std::optional<QString> folder = m_agentDir;
    if (!folder)
        folder = co_await resolveAgentDir();
    if (!guard || !folder)
        co_return;
    m_agentDir = folder;
    m_stopRequested = false;
    m_adoptedExternal = false;
    m_failedChecks = 0;
    // A requested restart must not be refused because of earlier starts.
    m_recentSpawns.clear();
    QPointer<OwnedProcess> taken = takeOwned();
    if (taken) {
        setRunning(false);
        co_await killProcess(taken);
        if (!guard)
            co_return;
    }
    // If something still answers after the owned process has ended, it is left alone and
    // spawnAgent() can adopt it.
    if (!co_await probe()) {
        if (!guard)
            co_return;
        // Frees the port from a listener that does not answer. The owned pid is passed along
        // because another call may have started an agent during the waits.
        co_await m_cleaner->killListenersOnPort(agentPort(), ownedProcessId());
    }
    if (!guard)
        co_return;
    co_await QCoro::sleepFor(m_options.respawnPause);
    if (!guard)
        co_return;
    co_await spawnAgent(*folder);
    if (guard)
        ensureWatchdog();
}

QCoro::Task<> EmbeddedAgentService::stopIfStarted()
{
    // Set before the first co_await, so a spawn, exit handler or tick that is suspended now sees
    // it on resuming.
    m_stopRequested = true;
    stopWatchdog();
    QPointer<OwnedProcess> taken = takeOwned();
    // An adopted agent is only forgotten and keeps running; in that case there is no owned process
    // and killProcess() returns at once.
    m_adoptedExternal = false;
    m_failedChecks = 0;
    setRunning(false);
    co_await killProcess(taken);
}

} // namespace velstrom
