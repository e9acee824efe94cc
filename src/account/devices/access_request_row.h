#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace velstrom {

// One access request as the devices page shows it.
struct AccessRequestRow {
    QString id;
    QString requesterName;
    QString requesterEmail;
    QString deviceName;

    static AccessRequestRow fromJson(const QJsonObject &request);

    // The name, else the e-mail, else "Another account".
    QString title() const;
    // "e-mail · device" when both name and e-mail are known, else the device name.
    QString subtitle() const;
    // Accept and decline need an id to send.
    bool actionable() const { return !id.isEmpty(); }

    // {id, title, subtitle, enabled} for the view.
    QVariantMap toVariantMap() const;
};

} // namespace velstrom
