/*
 * Runs named start-up steps one after another and turns the first escaping exception into a
 * result. Steps are added in order, run() awaits each in turn, and describeException() makes the
 * error text for the outcome.
 */
#include "app/startup_sequence.h"

#include "core/deployment_settings.h"
#include "core/errors/velstrom_error.h"
#include "core/http_client.h"
#include "core/velstrom_env.h"

namespace velstrom {

void StartupSequence::add(QString name, Step step)
{
    m_steps.append({std::move(name), std::move(step)});
}

QStringList StartupSequence::stepNames() const
{
    QStringList names;
    for (const auto &[name, step] : m_steps)
        names.append(name);
    return names;
}

QCoro::Task<StartupSequence::Outcome> StartupSequence::run()
{
    Outcome outcome;
    // These references into m_steps are held across co_await, so a step must not add to the
    // sequence, and the sequence must outlive the task.
    for (const auto &[name, step] : m_steps) {
        std::exception_ptr error;
        try {
            co_await step();
        } catch (...) {
            error = std::current_exception();
        }
        // A failing step appears in failedStep but not in ranSteps, and the observer is not told.
        // If the second of three steps throws, ranSteps holds the first name and the third is not
        // started.
        if (error) {
            outcome.failedStep = name;
            outcome.error = describeException(error);
            co_return outcome;
        }
        outcome.ranSteps.append(name);
        if (m_observer)
            m_observer(name);
    }
    outcome.completed = true;
    co_return outcome;
}

// The pointer must not be null, as std::rethrow_exception requires. Handlers are tried from top to
// bottom, so the types with their own message stand before the broader ones. A VelstromError with
// code "a" and technical text "b" reads "a: b", or just "a" without that text.
QString describeException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DeploymentSettingsError &e) {
        return e.message();
    } catch (const StateError &e) {
        return e.message();
    } catch (const NetworkError &e) {
        return e.message();
    } catch (const VelstromError &e) {
        return e.technical().isEmpty() ? e.code() : e.code() + QStringLiteral(": ") + e.technical();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace velstrom
