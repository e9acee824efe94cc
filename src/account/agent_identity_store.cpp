#include "account/agent_identity_store.h"

#include "cloud/id_token_source.h"
#include "core/preferences.h"
#include "platform/secret_store.h"

#include <QJsonDocument>

namespace velstrom {

namespace {

std::optional<QString> nonEmpty(std::optional<QString> value)
{
    if (value && !value->isEmpty())
        return value;
    return std::nullopt;
}

} // namespace

AgentIdentityStore::AgentIdentityStore(
    Preferences *prefs, SecretStore *secrets, IdTokenSource *idTokens, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_secrets(secrets)
    , m_idTokens(idTokens)
{
}

bool AgentIdentityStore::isUsableToken(const QString &token)
{
    return token.size() >= minimumTokenLength;
}

QCoro::Task<> AgentIdentityStore::migratePlainTokens()
{
    for (const QString &key : {agentTokenKey, agentTokensKey}) {
        const auto plain = m_prefs->string(key);
        if (!plain)
            continue;
        if (co_await m_secrets->write(key, *plain))
            m_prefs->remove(key);
    }
}

QCoro::Task<std::optional<QString>> AgentIdentityStore::agentId()
{
    co_return m_prefs->string(agentIdKey);
}

QCoro::Task<std::optional<QString>> AgentIdentityStore::activeAgentId()
{
    if (auto active = nonEmpty(m_prefs->string(activeAgentIdKey)))
        co_return active;
    co_return m_prefs->string(agentIdKey);
}

QCoro::Task<QJsonObject> AgentIdentityStore::tokenMap()
{
    const auto stored = co_await m_secrets->read(agentTokensKey);
    if (!stored)
        co_return QJsonObject();
    co_return QJsonDocument::fromJson(stored->toUtf8()).object(); // not an object: empty map
}

QCoro::Task<std::optional<QString>> AgentIdentityStore::agentToken()
{
    if (auto token = nonEmpty(co_await m_secrets->read(agentTokenKey)))
        co_return token;
    const auto active = nonEmpty(co_await activeAgentId());
    if (!active)
        co_return std::nullopt;
    co_return co_await tokenForAgent(*active);
}

QCoro::Task<std::optional<QString>> AgentIdentityStore::tokenForAgent(QString agentId)
{
    if (agentId.isEmpty())
        co_return std::nullopt;
    const QJsonValue token = (co_await tokenMap()).value(agentId);
    if (!token.isString())
        co_return std::nullopt;
    co_return token.toString();
}

QCoro::Task<QSet<QString>> AgentIdentityStore::pairedAgentIds()
{
    QSet<QString> ids;
    const QJsonObject map = co_await tokenMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().isString() && isUsableToken(it.value().toString()))
            ids.insert(it.key());
    }
    co_return ids;
}

QCoro::Task<std::optional<QString>> AgentIdentityStore::firebaseIdToken()
{
    if (!m_idTokens)
        co_return std::nullopt;
    co_return co_await m_idTokens->idToken();
}

QCoro::Task<bool> AgentIdentityStore::switchToDevice(QString agentId)
{
    if (agentId.isEmpty())
        co_return false;
    const auto token = co_await tokenForAgent(agentId);
    if (!token || !isUsableToken(*token))
        co_return false;
    const auto previous = co_await activeAgentId();
    if (!co_await m_secrets->write(agentTokenKey, *token))
        co_return false;
    m_prefs->setString(activeAgentIdKey, agentId);
    m_prefs->setString(agentIdKey, agentId);
    if (previous.value_or(QString()) != agentId)
        Q_EMIT activeAgentChanged(agentId);
    co_return true;
}

QCoro::Task<> AgentIdentityStore::clearPairing()
{
    co_await m_secrets->remove(agentTokenKey);
    m_prefs->remove(agentIdKey);
    m_prefs->remove(activeAgentIdKey);
}

QCoro::Task<> AgentIdentityStore::forgetAgentToken(QString agentId)
{
    QJsonObject map = co_await tokenMap();
    if (!map.contains(agentId))
        co_return;
    map.remove(agentId);
    co_await m_secrets->write(agentTokensKey, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
}

} // namespace velstrom
