/*
 * Remembers a LAN address per agent in one JSON object inside the preferences. Nothing is cached
 * here, so each lookup reads the preferences again and sees the last save.
 */
#include "transfer/agent_lan_store.h"

#include "core/preferences.h"

#include <QJsonObject>

namespace velstrom {

AgentLanStore::AgentLanStore(Preferences *prefs)
    : m_prefs(prefs)
{
}

QMap<QString, QString> AgentLanStore::all() const
{
    QMap<QString, QString> result;
    const auto stored = m_prefs->jsonObject(lanUrlsKey);
    if (!stored)
        return result;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        // A number 5 becomes "5", while null or an object becomes an empty string, which
        // urlForAgent() treats as no entry.
        const QJsonValue value = it.value();
        // Keys and values are texts whatever was stored.
        result.insert(it.key(), value.isString() ? value.toString() : value.toVariant().toString());
    }
    return result;
}

void AgentLanStore::saveLanUrl(const QString &agentId, const QString &ip, int port)
{
    if (agentId.isEmpty() || ip.isEmpty())
        return;
    // The whole object is read, changed and written back, so other agents keep their entries and a
    // repeated id replaces its old URL.
    QJsonObject map = m_prefs->jsonObject(lanUrlsKey).value_or(QJsonObject());
    map.insert(agentId, QStringLiteral("http://%1:%2").arg(ip).arg(port));
    m_prefs->setJsonObject(lanUrlsKey, map);
}

std::optional<QString> AgentLanStore::urlForAgent(const QString &agentId) const
{
    if (agentId.isEmpty())
        return std::nullopt;
    const QString url = all().value(agentId);
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

} // namespace velstrom
