#include "platform/qprocess_runner.h"

#include <QProcess>
#include <QStandardPaths>

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>

#include <QPointer>
#include <QTimer>

namespace velstrom {

namespace {

constexpr std::chrono::milliseconds startWait = std::chrono::seconds(10);
constexpr std::chrono::milliseconds reapWait = std::chrono::seconds(1);

// Waits, without blocking the thread, until the child is running or its start
// has failed (a missing program, no permission) or `wait` is over.
QCoro::Task<bool> awaitStarted(QProcess *process, std::chrono::milliseconds wait)
{
    if (process->state() == QProcess::Running)
        co_return true;
    if (process->state() == QProcess::NotRunning)
        co_return false;
    bool started = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(process, &QProcess::started, &timer, [&timer, &started] {
        started = true;
        timer.start(0);
    });
    QObject::connect(process, &QProcess::errorOccurred, &timer, [&timer] { timer.start(0); });
    timer.start(wait);
    co_await qCoro(timer).waitForTimeout();
    co_return started || process->state() == QProcess::Running;
}

class QOwnedProcess final : public OwnedProcess {
public:
    explicit QOwnedProcess(std::unique_ptr<QProcess> process)
        : m_process(std::move(process))
    {
        m_process->setParent(this);
        connect(m_process.get(), &QProcess::readyReadStandardOutput, this,
            [this] { Q_EMIT outputReceived(m_process->readAllStandardOutput()); });
        connect(m_process.get(), &QProcess::readyReadStandardError, this,
            [this] { Q_EMIT outputReceived(m_process->readAllStandardError()); });
        connect(m_process.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            m_exited = true;
            Q_EMIT finished(status == QProcess::CrashExit ? -1 : code);
        });
        m_pid = m_process->processId();
    }

    ~QOwnedProcess() override
    {
        // A child must not outlive its handle unnoticed: the owner kills it
        // first. Reaping it is left to the event loop; deleting a running
        // QProcess would wait for it on this (the interface) thread.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->disconnect(this);
            QProcess *orphan = m_process.release();
            orphan->setParent(nullptr);
            QObject::connect(orphan, &QProcess::finished, orphan, &QObject::deleteLater);
            orphan->kill();
        }
    }

    qint64 processId() const override { return m_pid; }
    bool isRunning() const override { return !m_exited && m_process->state() != QProcess::NotRunning; }
    void terminate() override { m_process->terminate(); }
    void kill() override { m_process->kill(); }

    QCoro::Task<bool> waitForExit(std::chrono::milliseconds wait) override
    {
        if (!isRunning())
            co_return true;
        // The timer lives in this frame, so the wait ends even when the
        // process object goes away after its exit.
        QPointer<QOwnedProcess> self(this);
        QTimer timer;
        timer.setSingleShot(true);
        connect(this, &OwnedProcess::finished, &timer, [&timer](int) { timer.start(0); });
        timer.start(wait);
        co_await qCoro(timer).waitForTimeout();
        co_return !self || !self->isRunning();
    }

private:
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    bool m_exited = false;
};

} // namespace

QCoro::Task<std::unique_ptr<OwnedProcess>> QProcessRunner::start(ProcessSpec processSpec)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(processSpec.program);
    process->setArguments(processSpec.arguments);
    if (!processSpec.workingDirectory.isEmpty())
        process->setWorkingDirectory(processSpec.workingDirectory);
    if (!processSpec.extraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(processSpec.extraEnvironment);
        process->setProcessEnvironment(env);
    }
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QIODevice::ReadOnly);
    if (!co_await awaitStarted(process.get(), startWait)) {
        const QString reason = process->errorString();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            co_await qCoro(process.get()).waitForFinished(reapWait);
        }
        throw ProcessError(QStringLiteral("Could not start %1: %2").arg(processSpec.program, reason));
    }
    co_return std::make_unique<QOwnedProcess>(std::move(process));
}

QCoro::Task<ProcessResult> QProcessRunner::run(
    QString program, QStringList arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    const bool started = co_await awaitStarted(&process, startWait);
    bool finished = false;
    if (started)
        finished = co_await qCoro(&process).waitForFinished(timeout);
    if (!finished) {
        process.kill();
        co_await qCoro(&process).waitForFinished(reapWait);
        if (started)
            throw ProcessError(QStringLiteral("%1 did not finish in time").arg(program));
        throw ProcessError(QStringLiteral("Could not start %1: %2").arg(program, process.errorString()));
    }
    ProcessResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}

QString QProcessRunner::findExecutable(const QString &name) const
{
    return QStandardPaths::findExecutable(name);
}

} // namespace velstrom
