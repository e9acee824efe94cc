#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

namespace velstrom::relay {

// Which loopback address each registered agent id answers on; kept in a
// JSON file when the relay has a data folder.
class AgentDirectory {
public:
    explicit AgentDirectory(QString storePath = {});

    // An agent id the relay accepts: 1 to 128 of letters, digits and "_.:-".
    static bool validAgentId(const QString &agentId);
    // "http://<loopback IP>:<port>" with an optional path and nothing else;
    // the normalised base (no trailing "/"), or nothing for any other URL.
    static std::optional<QUrl> loopbackBase(const QString &text);

    std::optional<QUrl> find(const QString &agentId) const;
    void set(const QString &agentId, const QUrl &base);
    int size() const { return int(m_agents.size()); }

private:
    void load();
    void save() const;

    QString m_storePath;
    QHash<QString, QUrl> m_agents;
};

} // namespace velstrom::relay
