#pragma once

#include <QObject>
#include <QString>

namespace velstrom {

// The newest notifications of the main phone, as the phone link's history
// reports them. The gaming form shows each for a few seconds when the user
// switched that on.
class PhoneNotificationFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void arrived(const QString &app, const QString &text);
};

} // namespace velstrom
