#include "platform/qprocess_runner.h"

#include <QProcess>
#include <QStandardPaths>

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>

#include <QMetaMethod>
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
    QOwnedProcess(std::unique_ptr<QProcess> process, qint64 pid)
        : m_process(std::move(process))
        , m_pid(pid)
    {
        m_process->setParent(this);
        connect(m_process.get(), &QProcess::readyReadStandardOutput, this,
            [this] { tellOutput(m_process->readAllStandardOutput()); });
        connect(m_process.get(), &QProcess::readyReadStandardError, this,
            [this] { tellOutput(m_process->readAllStandardError()); });
        connect(m_process.get(), &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { tellExit(status == QProcess::CrashExit ? -1 : code); });
        // A quick child may have written, or even ended, while its start was
        // awaited: what went by unheard is kept for the owner.
        tellOutput(m_process->readAllStandardOutput());
        tellOutput(m_process->readAllStandardError());
        if (m_process->state() == QProcess::NotRunning)
            tellExit(m_process->exitStatus() == QProcess::CrashExit ? -1 : m_process->exitCode());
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

protected:
    // Output and the exit that nobody listened for yet are told as soon as
    // someone does, so an owner that connects a moment late loses nothing.
    void connectNotify(const QMetaMethod &signal) override
    {
        if (signal == QMetaMethod::fromSignal(&OwnedProcess::outputReceived)
            || signal == QMetaMethod::fromSignal(&OwnedProcess::finished))
            QMetaObject::invokeMethod(this, &QOwnedProcess::tellUnheard, Qt::QueuedConnection);
    }

private:
    void tellOutput(const QByteArray &chunk)
    {
        if (chunk.isEmpty())
            return;
        if (isSignalConnected(QMetaMethod::fromSignal(&OwnedProcess::outputReceived)))
            Q_EMIT outputReceived(chunk);
        else
            m_unheardOutput += chunk;
    }

    void tellExit(int exitCode)
    {
        if (m_exited)
            return;
        m_exited = true;
        if (isSignalConnected(QMetaMethod::fromSignal(&OwnedProcess::finished)))
            Q_EMIT finished(exitCode);
        else
            m_unheardExit = exitCode;
    }

    void tellUnheard()
    {
        if (!m_unheardOutput.isEmpty() && isSignalConnected(QMetaMethod::fromSignal(&OwnedProcess::outputReceived)))
            Q_EMIT outputReceived(std::exchange(m_unheardOutput, {}));
        if (m_unheardExit && isSignalConnected(QMetaMethod::fromSignal(&OwnedProcess::finished)))
            Q_EMIT finished(*std::exchange(m_unheardExit, std::nullopt));
    }

    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    bool m_exited = false;
    QByteArray m_unheardOutput;
    std::optional<int> m_unheardExit;
};

// Waits for `process` to end, at most `timeout`; true once it has. Awaits the
// signal rather than QCoro's compiled process helper, so that the whole wait
// is built by the compiler of its caller (the system QCoro is built by g++,
// the sanitizer build uses clang).
QCoro::Task<bool> awaitFinished(QProcess *process, std::chrono::milliseconds timeout)
{
    if (process->state() == QProcess::NotRunning)
        co_return true;
    const auto ended = co_await qCoro(process, &QProcess::finished, timeout);
    co_return ended.has_value() || process->state() == QProcess::NotRunning;
}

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
    // Taken now: a child that ends before its start is seen has no id later.
    const qint64 pid = process->processId();
    if (!co_await awaitStarted(process.get(), startWait)) {
        const QString reason = process->errorString();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            co_await awaitFinished(process.get(), reapWait);
        }
        throw ProcessError(QStringLiteral("Could not start %1: %2").arg(processSpec.program, reason));
    }
    co_return std::make_unique<QOwnedProcess>(std::move(process), pid);
}

QCoro::Task<ProcessResult> QProcessRunner::run(
    QString program, QStringList arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    const bool started = co_await awaitStarted(&process, startWait);
    // A quick child may already have ended while its start was awaited; the
    // wait below reports that as a failure.
    bool finished = started && process.state() == QProcess::NotRunning;
    if (started && !finished)
        finished = co_await awaitFinished(&process, timeout);
    if (!finished) {
        process.kill();
        co_await awaitFinished(&process, reapWait);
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

QCoro::Task<std::optional<qint64>> QProcessRunner::startDetached(ProcessSpec processSpec)
{
    QProcess process;
    process.setProgram(processSpec.program);
    process.setArguments(processSpec.arguments);
    if (!processSpec.workingDirectory.isEmpty())
        process.setWorkingDirectory(processSpec.workingDirectory);
    if (!processSpec.extraEnvironment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(processSpec.extraEnvironment);
        process.setProcessEnvironment(environment);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        co_return std::nullopt;
    co_return pid;
}

QString QProcessRunner::findExecutable(const QString &name) const
{
    return QStandardPaths::findExecutable(name);
}

} // namespace velstrom
