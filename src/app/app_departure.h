#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class DeviceRegistryService;

// Leaving the application (the tray's Exit, a termination signal, the
// session ending): presence stops and this PC's row is marked offline before
// the process ends. The wait is bounded, so a cloud that does not answer
// cannot hold the exit.
class AppDeparture final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultLimit {3000};

    explicit AppDeparture(
        DeviceRegistryService *registry, std::chrono::milliseconds limit = defaultLimit, QObject *parent = nullptr);

    // The first call starts the offline write; every call waits for that same
    // write, at most until the limit counted from the first call. True when
    // the write finished in time.
    QCoro::Task<bool> leave();
    // The same, for the moments when the process ends as soon as control
    // returns (the session ending, the end of main()): runs the event loop
    // here until the write finished or the limit passed.
    bool leaveAndWait();

    bool started() const { return m_started; }
    bool finished() const { return m_finished; }

Q_SIGNALS:
    void wentOffline();

private:
    QCoro::Task<> goOffline();

    DeviceRegistryService *m_registry;
    std::chrono::milliseconds m_limit;
    QDeadlineTimer m_deadline;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace velstrom
