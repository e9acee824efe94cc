/*
 * Declares the runner that starts, runs and detaches child processes through QProcess; it has no
 * data members, so one call leaves nothing behind in it for the next.
 */
#pragma once

#include "platform/process_runner.h"

namespace velstrom {

// The ProcessRunner of the running application, over QProcess.
class QProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<std::unique_ptr<OwnedProcess>> start(ProcessSpec processSpec) override;
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout) override;
    QCoro::Task<std::optional<qint64>> startDetached(ProcessSpec processSpec) override;
    QString findExecutable(const QString &name) const override;
};

} // namespace velstrom
