#pragma once

#include "agent/agent_credentials.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace velstrom {

class IdTokenSource;
class Preferences;
class SecretStore;

// The identity of the agent this PC talks to and the tokens of the agents
// paired with the account. Ids are plain preferences; the token and the token
// map are secrets. Nothing here throws: unreadable values read as nothing.
class AgentIdentityStore final : public QObject, public AgentCredentials {
    Q_OBJECT
public:
    static inline const QString agentIdKey = QStringLiteral("velstrom_agent_id");
    static inline const QString activeAgentIdKey = QStringLiteral("velstrom_active_agent_id");
    static inline const QString agentTokenKey = QStringLiteral("velstrom_agent_token");
    static inline const QString agentTokensKey = QStringLiteral("velstrom_agent_tokens");
    // The id of this PC's own registry row, fixed once chosen. Switching the
    // active agent or clearing the pairing leaves it alone.
    static inline const QString deviceRowIdKey = QStringLiteral("velstrom_device_row_id");
    static constexpr int minimumTokenLength = 16;

    AgentIdentityStore(Preferences *prefs, SecretStore *secrets, IdTokenSource *idTokens, QObject *parent = nullptr);

    // Moves tokens that an older build kept in plain preferences into the secret store.
    QCoro::Task<> migratePlainTokens();

    QCoro::Task<std::optional<QString>> agentId();
    std::optional<QString> deviceRowId() const;
    void setDeviceRowId(const QString &rowId);
    QCoro::Task<std::optional<QString>> activeAgentId() override;
    QCoro::Task<std::optional<QString>> agentToken() override;
    QCoro::Task<std::optional<QString>> tokenForAgent(QString agentId);
    QCoro::Task<QSet<QString>> pairedAgentIds();
    QCoro::Task<std::optional<QString>> firebaseIdToken();

    QCoro::Task<bool> switchToDevice(QString agentId);
    QCoro::Task<> clearPairing();

    // Drops one agent from the token map (device removal); the others keep their order.
    QCoro::Task<> forgetAgentToken(QString agentId);
    // The token map's agent ids in the order the map holds them.
    QCoro::Task<QStringList> tokenMapKeys();

    static bool isUsableToken(const QString &token);
    // The keys of a JSON object text in their written order; empty for anything but an object.
    static QStringList orderedKeys(const QString &json);

Q_SIGNALS:
    // The active agent changed; the phone link re-applies itself for it.
    void activeAgentChanged(const QString &agentId);

private:
    QCoro::Task<QJsonObject> tokenMap();

    Preferences *m_prefs;
    SecretStore *m_secrets;
    IdTokenSource *m_idTokens;
};

} // namespace velstrom
