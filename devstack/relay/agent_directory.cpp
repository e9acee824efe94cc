/*
 * Maps agent ids to loopback base URLs in memory and mirrors the map to a JSON file when a store
 * path is set. Construction loads the file, find() reads only memory, and set() rewrites the whole
 * file after each change. set() does not check its arguments, so callers run validAgentId() and
 * loopbackBase() first, as load() does.
 */
#include "agent_directory.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace velstrom::relay {

AgentDirectory::AgentDirectory(QString storePath)
    : m_storePath(std::move(storePath))
{
    load();
}

bool AgentDirectory::validAgentId(const QString &agentId)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.:-]{1,128}$"));
    return pattern.match(agentId).hasMatch();
}

std::optional<QUrl> AgentDirectory::loopbackBase(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    // A URL without a port reports -1, so the port must be written out, even for 80.
    if (!url.isValid() || url.scheme() != QStringLiteral("http") || url.port() <= 0 || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // An IP literal only: a name could be made to resolve elsewhere.
    const QHostAddress host(url.host());
    if (host.isNull() || !host.isLoopback())
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    return url;
}

std::optional<QUrl> AgentDirectory::find(const QString &agentId) const
{
    const auto it = m_agents.constFind(agentId);
    if (it == m_agents.constEnd())
        return std::nullopt;
    return *it;
}

void AgentDirectory::set(const QString &agentId, const QUrl &base)
{
    m_agents.insert(agentId, base);
    save();
}

void AgentDirectory::load()
{
    if (m_storePath.isEmpty())
        return;
    QFile file(m_storePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Unreadable JSON gives an empty object, so the directory simply starts empty.
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // A hand-edited file gets the same checks as a registration.
        const auto base = loopbackBase(it.value().toString());
        if (validAgentId(it.key()) && base)
            m_agents.insert(it.key(), *base);
    }
}

void AgentDirectory::save() const
{
    if (m_storePath.isEmpty())
        return;
    QJsonObject stored;
    for (auto it = m_agents.constBegin(); it != m_agents.constEnd(); ++it)
        stored.insert(it.key(), it.value().toString());
    // QSaveFile writes to a temporary file and replaces the old one only on commit(), so an
    // interrupted write leaves the previous registrations intact.
    QSaveFile file(m_storePath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(stored).toJson());
        file.commit();
    }
}

} // namespace velstrom::relay
