/*
 * Supplies the system's current local time and a manual clock's starting moment.
 */
#include "core/clock.h"

namespace velstrom {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{
}

} // namespace velstrom
