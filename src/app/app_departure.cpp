/*
 * Runs the offline write once and lets any number of callers wait for it, sharing one deadline and
 * the wentOffline signal.
 */
#include "app/app_departure.h"

#include "account/device_registry_service.h"

#include <QCoroSignal>

namespace velstrom {

AppDeparture::AppDeparture(DeviceRegistryService *registry, std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_limit(limit)
{
}

QCoro::Task<> AppDeparture::goOffline()
{
    m_registry->stopPresenceHeartbeat();
    co_await m_registry->markCurrentDeviceOffline(); // never throws
}

QCoro::Task<bool> AppDeparture::leave()
{
    if (!m_started) {
        m_started = true;
        m_deadline.setRemainingTime(m_limit);
        QCoro::connect(goOffline(), this, [this] {
            m_finished = true;
            Q_EMIT wentOffline();
        });
    }
    if (m_finished)
        co_return true;
    // With a limit of 3000 ms, a call made 1200 ms after the first waits at most about 1800 ms.
    // Once the deadline has passed, it returns at once with the current state.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline.remainingTimeAsDuration());
    if (left.count() > 0)
        co_await qCoro(this, &AppDeparture::wentOffline, left);
    co_return m_finished;
}

bool AppDeparture::leaveAndWait()
{
    if (m_finished)
        return true;
    return QCoro::waitFor(leave());
}

} // namespace velstrom
