#pragma once

#include <QMap>
#include <QString>

namespace velstrom {

class Preferences;

// The locally stored description of the user's main PC.
class DeviceConfig {
public:
    explicit DeviceConfig(Preferences *prefs);

    // "name", "description", "mac", "ip", "broadcast", "wol_port", "wake_host"
    // with their defaults ("My PC", "", "", "", "255.255.255.255", "9", "").
    QMap<QString, QString> getMainPc() const;
    void setMainPcIp(const QString &ip);

private:
    Preferences *m_prefs;
};

} // namespace velstrom
