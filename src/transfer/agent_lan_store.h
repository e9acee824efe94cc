#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace velstrom {

class Preferences;

// The remembered LAN base URL of each agent ("velstrom_agent_lan_urls": a
// JSON object from agent id to "http://ip:port").
class AgentLanStore {
public:
    static inline const QString lanUrlsKey = QStringLiteral("velstrom_agent_lan_urls");

    explicit AgentLanStore(Preferences *prefs);

    // Does nothing for an empty agent id or IP.
    void saveLanUrl(const QString &agentId, const QString &ip, int port);
    // Nothing for an empty id or an empty entry.
    std::optional<QString> urlForAgent(const QString &agentId) const;
    // An absent, empty or unreadable preference reads as an empty map.
    QMap<QString, QString> all() const;

private:
    Preferences *m_prefs;
};

} // namespace velstrom
