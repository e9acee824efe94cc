#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace velstrom {

// An ordered list of named start-up steps, each awaited before the next.
// The sequence catches nothing a step does not handle itself: the first error
// that escapes a step stops the sequence there and is reported with the step.
class StartupSequence {
public:
    using Step = std::function<QCoro::Task<>()>;

    struct Outcome {
        bool completed = false;
        QString failedStep;
        QString error;
        QStringList ranSteps;
    };

    void add(QString name, Step step);
    QStringList stepNames() const;
    // Told when each step has ended (for start-up timing).
    void setStepObserver(std::function<void(const QString &name)> observer) { m_observer = std::move(observer); }

    QCoro::Task<Outcome> run();

private:
    QList<std::pair<QString, Step>> m_steps;
    std::function<void(const QString &name)> m_observer;
};

// The text of an escaped error, whatever its type.
QString describeException(std::exception_ptr error);

} // namespace velstrom
