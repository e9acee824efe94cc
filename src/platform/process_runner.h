#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velstrom {

// A child process could not be started, or did not finish in time.
class ProcessError : public std::runtime_error {
public:
    explicit ProcessError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct ProcessSpec {
    QString program;
    QStringList arguments;
    QString workingDirectory; // empty: inherit
    // Added to (or replacing in) the inherited environment.
    QProcessEnvironment extraEnvironment;
};

struct ProcessResult {
    int exitCode = 0;
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

// A child that this program started and keeps: its output arrives as signals,
// its end as finished(). A process that died from a signal reports -1.
class OwnedProcess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual qint64 processId() const = 0;
    virtual bool isRunning() const = 0;
    // Polite request to end (SIGTERM on Unix, WM_CLOSE on Windows).
    virtual void terminate() = 0;
    // Forced end of this process only.
    virtual void kill() = 0;
    // True when the process has ended within the wait.
    virtual QCoro::Task<bool> waitForExit(std::chrono::milliseconds wait) = 0;

Q_SIGNALS:
    void outputReceived(const QByteArray &chunk);
    void finished(int exitCode);
};

// Every child process goes through here, always as a program and an argument
// list, never a shell string, so tests can record exactly what would run.
// Nothing here waits on the calling (interface) thread: starts, ends and
// timeouts are awaited.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts an attached child with its output piped. Throws ProcessError when
    // it cannot be started.
    virtual QCoro::Task<std::unique_ptr<OwnedProcess>> start(ProcessSpec processSpec) = 0;

    // Runs to completion and collects the output. Throws ProcessError when the
    // program cannot be started or runs past the timeout (it is then killed).
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout)
        = 0;

    // Starts a child that lives on after this program ends, with no pipes.
    // Gives its process id, or nothing when it could not be started.
    virtual QCoro::Task<std::optional<qint64>> startDetached(ProcessSpec processSpec) = 0;

    // Finds a program on the search path; empty when there is none.
    virtual QString findExecutable(const QString &name) const = 0;
};

} // namespace velstrom
