/*
 * Reads the main PC's description from preferences into a string map and fills in defaults, so
 * callers find every key present. Nothing is cached: each getMainPc call reads the preferences
 * again and sees an address stored by setMainPcIp.
 */
#include "account/device_config.h"

#include "core/preferences.h"

namespace velstrom {

DeviceConfig::DeviceConfig(Preferences *prefs)
    : m_prefs(prefs)
{
}

QMap<QString, QString> DeviceConfig::getMainPc() const
{
    // The fallback replaces only an absent value; an empty string that was stored is returned as
    // it is.
    const auto read
        = [this](const QString &key, const QString &fallback) { return m_prefs->string(key).value_or(fallback); };
    // Trimmed before the test, so a name made of spaces also becomes "My PC".
    QString name = read(QStringLiteral("main_pc_name"), QString()).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("My PC");
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), read(QStringLiteral("main_pc_description"), QString()).trimmed()},
        {QStringLiteral("mac"), read(QStringLiteral("main_pc_mac"), QString())},
        {QStringLiteral("ip"), read(QStringLiteral("main_pc_ip"), QString())},
        {QStringLiteral("broadcast"), read(QStringLiteral("main_pc_broadcast"), QStringLiteral("255.255.255.255"))},
        {QStringLiteral("wol_port"), read(QStringLiteral("main_pc_wol_port"), QStringLiteral("9"))},
        {QStringLiteral("wake_host"), read(QStringLiteral("main_pc_wake_host"), QString())},
    };
}

void DeviceConfig::setMainPcIp(const QString &ip)
{
    m_prefs->setString(QStringLiteral("main_pc_ip"), ip);
}

} // namespace velstrom
