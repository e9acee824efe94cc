#include "platform/qprocess_runner.h"

#include <QProcess>
#include <QStandardPaths>

#include <QCoroSignal>
#include <QCoroTimer>

#include <QPointer>
#include <QTimer>

namespace velstrom {

namespace {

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
        // first; this only reaps it.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->disconnect(this);
            m_process->kill();
            m_process->waitForFinished(1000);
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

std::unique_ptr<OwnedProcess> QProcessRunner::start(ProcessSpec processSpec)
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
    if (!process->waitForStarted(10000)) {
        throw ProcessError(QStringLiteral("Could not start %1: %2").arg(processSpec.program, process->errorString()));
    }
    return std::make_unique<QOwnedProcess>(std::move(process));
}

QCoro::Task<ProcessResult> QProcessRunner::run(
    QString program, QStringList arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    // Starting is a fork and exec: brief, and its failure is known at once.
    if (!process.waitForStarted(10000))
        throw ProcessError(QStringLiteral("Could not start %1: %2").arg(program, process.errorString()));
    if (process.state() != QProcess::NotRunning) {
        const auto finished = co_await qCoro(&process, &QProcess::finished, timeout);
        if (!finished) {
            process.kill();
            process.waitForFinished(1000);
            throw ProcessError(QStringLiteral("%1 did not finish in time").arg(program));
        }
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
