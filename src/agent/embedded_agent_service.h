#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velstrom {

class AgentConsoleLog;
class AgentProcessCleaner;
class Clock;
class HttpClient;
class OwnedProcess;
class ProcessRunner;

using namespace std::chrono_literals;

// Makes sure exactly one PC agent answers on the local agent port while the
// application runs: adopts one that answers or starts the bundled one, restarts
// it when it crashes or stops answering, bounds a crash loop, and writes the
// agent's console output to "agent_embedded.log" in the agent folder.
class EmbeddedAgentService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    struct Options {
        QString localAgentBase = QStringLiteral("http://127.0.0.1:5000");
        // Where the agent folder is looked for; empty executable folder: skipped.
        QString executableDir;
        QString workingDir;

        std::chrono::milliseconds probeTimeout = 6s;
        std::chrono::milliseconds watchdogPeriod = 30s;
        std::chrono::milliseconds spawnGrace = 45s;
        int failedChecksBeforeAction = 3;
        std::chrono::milliseconds rateWindow = 600s;
        int spawnsPerWindow = 6;
        std::chrono::milliseconds respawnPause = 600ms;
        std::chrono::milliseconds delayAfterFailedExit = 800ms;
        std::chrono::milliseconds delayAfterCleanExit = 2s;
        std::chrono::milliseconds killWait = 2s;
    };

    static inline const QString scriptName = QStringLiteral("velstrom_agent.py");

    EmbeddedAgentService(HttpClient *http, ProcessRunner *runner, AgentProcessCleaner *cleaner, const Clock *clock,
        Options options, QObject *parent = nullptr);
    ~EmbeddedAgentService() override;

    QCoro::Task<> startIfNeeded();
    QCoro::Task<> restart();
    QCoro::Task<> stopIfStarted();
    void stopWatchdog();
    QCoro::Task<std::optional<QString>> resolveAgentDir();

    bool running() const { return m_running; }

    // Read-only views of the supervision state.
    std::optional<QString> agentDir() const { return m_agentDir; }
    bool adoptedExternal() const { return m_adoptedExternal; }
    std::optional<qint64> ownedProcessId() const;
    int failedChecks() const { return m_failedChecks; }
    bool watchdogActive() const { return m_watchdog.isActive(); }

Q_SIGNALS:
    void runningChanged(bool running);
    // After each spawn attempt has run its course (started, adopted or refused).
    void spawnAttemptFinished();
    // After the exit handler of an owned process has run its course.
    void exitHandled(int exitCode);
    void watchdogTickFinished();

private:
    QCoro::Task<bool> probe();
    QCoro::Task<> spawnAgent(QString folder);
    bool spawnRateLimited();
    QString chooseExecutable(const QString &folder) const;
    QCoro::Task<> launch(QString folder);
    QCoro::Task<> handleExit(qint64 pid, int exitCode);
    QCoro::Task<> watchdogTick();
    QCoro::Task<> killProcess(QPointer<OwnedProcess> process);
    QPointer<OwnedProcess> takeOwned();
    void ensureWatchdog();
    void adopt();
    void setRunning(bool running);
    quint16 agentPort() const;

    HttpClient *m_http;
    ProcessRunner *m_runner;
    AgentProcessCleaner *m_cleaner;
    const Clock *m_clock;
    Options m_options;

    std::optional<QString> m_agentDir;
    QPointer<OwnedProcess> m_owned;
    std::optional<QDateTime> m_spawnedAt;
    bool m_adoptedExternal = false;
    bool m_stopRequested = false;
    bool m_spawnInFlight = false;
    bool m_tickInFlight = false;
    int m_failedChecks = 0;
    QList<QDateTime> m_recentSpawns;
    QTimer m_watchdog;
    bool m_running = false;
};

} // namespace velstrom
