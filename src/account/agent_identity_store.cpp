/*
 * Keeps agent ids in preferences and agent tokens in the secret store, and answers which agent is
 * active and which token goes with it. One token stands alone under agentTokenKey, while
 * agentTokensKey holds JSON text that maps agent ids to tokens. switchToDevice copies a token out
 * of the map into the single key, and agentToken goes back to the map when the single key has
 * nothing. The map is parsed as a QJsonObject for lookups, but scanned as text where the written
 * order of its agents matters.
 */
#include "account/agent_identity_store.h"

#include "cloud/id_token_source.h"
#include "core/preferences.h"
#include "platform/secret_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velstrom {

namespace {

std::optional<QString> nonEmpty(std::optional<QString> value)
{
    if (value && !value->isEmpty())
        return value;
    return std::nullopt;
}

// One JSON value as compact text, e.g. a string with its quotes and escapes.
QString jsonText(const QJsonValue &value)
{
    // QJsonDocument takes an array or object at the top, so the value is wrapped in an array and
    // the two brackets are cut off again: the string ab becomes ["ab"], then "ab" with its quotes.
    const QString wrapped = QString::fromUtf8(QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact));
    return wrapped.mid(1, wrapped.size() - 2);
}

qsizetype skipSpace(const QString &text, qsizetype pos)
{
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    return pos;
}

// The end (one past the closing quote) of the string starting at `pos`.
qsizetype skipString(const QString &text, qsizetype pos)
{
    // Starts after the opening quote. A backslash also skips the character behind it, so an
    // escaped quote does not end the string; without a closing quote the result is -1.
    for (++pos; pos < text.size(); ++pos) {
        if (text.at(pos) == u'\\')
            ++pos;
        else if (text.at(pos) == u'"')
            return pos + 1;
    }
    return -1;
}

// The end of the value starting at `pos`: the next "," or "}" outside nested values and strings.
qsizetype skipValue(const QString &text, qsizetype pos)
{
    int depth = 0;
    // The check for pos >= 0 ends the loop when skipString found no closing quote and returned -1.
    while (pos >= 0 && pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == u'"') {
            pos = skipString(text, pos);
            continue;
        }
        if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            // A closing bracket at depth 0 belongs to the enclosing object, so the value ends
            // before it. In {"a":[1,2],"b":3} the scan starts at index 5, passes the comma at
            // depth 1 and returns 10, the comma after the array.
            if (depth == 0)
                return pos;
            --depth;
        } else if (c == u',' && depth == 0) {
            return pos;
        }
        ++pos;
    }
    return -1;
}

} // namespace

QStringList AgentIdentityStore::orderedKeys(const QString &json)
{
    // QJsonObject sorts its keys, so the written order is read from the text
    // itself once the text is known to be a valid object.
    QStringList keys;
    // The scan below does no syntax checks of its own and relies on this one.
    if (!QJsonDocument::fromJson(json.toUtf8()).isObject())
        return keys;
    qsizetype pos = skipSpace(json, 0) + 1; // past "{"
    while (pos >= 0 && pos < json.size()) {
        pos = skipSpace(json, pos);
        if (pos >= json.size() || json.at(pos) != u'"')
            break;
        const qsizetype end = skipString(json, pos);
        if (end < 0)
            break;
        // The parser decodes the key, so escapes are resolved and the result matches the keys of a
        // QJsonObject made from the same text.
        const QString key = QJsonDocument::fromJson(QByteArray("[") + json.mid(pos, end - pos).toUtf8() + ']')
                                .array()
                                .at(0)
                                .toString();
        // A key written twice is listed once, at its first position.
        if (!keys.contains(key))
            keys.append(key);
        pos = skipSpace(json, end) + 1; // past ":"
        pos = skipValue(json, skipSpace(json, pos));
        if (pos < 0 || json.at(pos) == u'}')
            break;
        ++pos; // past ","
    }
    return keys;
}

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
        // The plain copy goes only after the secret store reports success; a failed write leaves
        // it in place for a later call.
        if (co_await m_secrets->write(key, *plain))
            m_prefs->remove(key);
    }
}

QCoro::Task<std::optional<QString>> AgentIdentityStore::agentId()
{
    co_return m_prefs->string(agentIdKey);
}

std::optional<QString> AgentIdentityStore::deviceRowId() const
{
    return nonEmpty(m_prefs->string(deviceRowIdKey));
}

void AgentIdentityStore::setDeviceRowId(const QString &rowId)
{
    m_prefs->setString(deviceRowIdKey, rowId);
}

QCoro::Task<std::optional<QString>> AgentIdentityStore::activeAgentId()
{
    // An empty active id counts as unset and falls through to agentIdKey, whose value is returned
    // as stored and may itself be empty.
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
    // Filtered again because the fallback inside activeAgentId can give an empty string.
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
    // An agent missing from the map gives an undefined value, so it ends here together with
    // entries of another type. The token's length is not checked; switchToDevice and
    // pairedAgentIds do that themselves.
    if (!token.isString())
        co_return std::nullopt;
    co_return token.toString();
}

QCoro::Task<QSet<QString>> AgentIdentityStore::pairedAgentIds()
{
    QSet<QString> ids;
    const QJsonObject map = co_await tokenMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // An agent whose token is shorter than minimumTokenLength is left out here, although
        // tokenMapKeys still lists it.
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
    // Read before the ids are written: afterwards activeAgentId would return the new id and the
    // comparison below could not see a change.
    const auto previous = co_await activeAgentId();
    // The token is stored before the ids, so a failed write leaves the previous agent active.
    if (!co_await m_secrets->write(agentTokenKey, *token))
        co_return false;
    m_prefs->setString(activeAgentIdKey, agentId);
    m_prefs->setString(agentIdKey, agentId);
    // Switching to the agent that is already active refreshes its stored token but sends no
    // signal.
    if (previous.value_or(QString()) != agentId)
        Q_EMIT activeAgentChanged(agentId);
    co_return true;
}

QCoro::Task<> AgentIdentityStore::clearPairing()
{
    // The token map stays. With both ids gone, agentToken has no agent to look up in it and
    // returns nothing.
    co_await m_secrets->remove(agentTokenKey);
    m_prefs->remove(agentIdKey);
    m_prefs->remove(activeAgentIdKey);
}

QCoro::Task<QStringList> AgentIdentityStore::tokenMapKeys()
{
    const auto stored = co_await m_secrets->read(agentTokensKey);
    co_return stored ? orderedKeys(*stored) : QStringList();
}

QCoro::Task<> AgentIdentityStore::forgetAgentToken(QString agentId)
{
    const auto stored = co_await m_secrets->read(agentTokensKey);
    if (!stored)
        co_return;
    const QJsonObject map = QJsonDocument::fromJson(stored->toUtf8()).object();
    if (!map.contains(agentId))
        co_return;
    // Written by hand so the remaining agents keep their order.
    QStringList entries;
    for (const QString &key : orderedKeys(*stored)) {
        if (key != agentId)
            entries.append(jsonText(key) + QLatin1Char(':') + jsonText(map.value(key)));
    }
    // Dropping the last agent stores {}, which orderedKeys reads as an empty list.
    co_await m_secrets->write(agentTokensKey, QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}'));
}

} // namespace velstrom
