#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace velstrom {

class NotificationService;

// The settings screen's notification check.
class AlertMonitor final : public QObject {
    Q_OBJECT
public:
    static inline const QString testTitle = QStringLiteral("Velstrom Test");
    static inline const QString testBody = QStringLiteral("Notifications are working!");
    static inline const QString toastKey = QStringLiteral("notifications_working");

    explicit AlertMonitor(NotificationService *notifications, QObject *parent = nullptr);

    // A success toast and a test desktop notification.
    QCoro::Task<> sendTestAlert();

Q_SIGNALS:
    // A success toast showing the text of `textKey`.
    void successToast(const QString &textKey);

private:
    NotificationService *m_notifications;
};

} // namespace velstrom
