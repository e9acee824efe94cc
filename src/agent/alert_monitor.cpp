/*
 * Emits the success toast before awaiting the desktop notification, so the toast appears even if
 * the notification is slow or fails.
 */
#include "agent/alert_monitor.h"

#include "agent/notification_service.h"

namespace velstrom {

AlertMonitor::AlertMonitor(NotificationService *notifications, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
{
}

QCoro::Task<> AlertMonitor::sendTestAlert()
{
    Q_EMIT successToast(toastKey);
    co_await m_notifications->show(testTitle, testBody);
}

} // namespace velstrom
