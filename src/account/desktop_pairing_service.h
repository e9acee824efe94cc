#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velstrom {

class AgentApi;

// The short code a phone types to pair with this PC.
struct DesktopPairingCode {
    QString code;
    int expiresIn = 0; // seconds
    std::optional<QString> agentId;

    static DesktopPairingCode fromJson(const QJsonObject &json);
    bool expired() const { return expiresIn < 1; }
    bool operator==(const DesktopPairingCode &) const = default;
};

// Reads the pairing code from the local agent, without credentials.
class DesktopPairingService {
public:
    static constexpr std::chrono::milliseconds timeout {6000};

    static inline const QString defaultLocalAgentBase = QStringLiteral("http://127.0.0.1:5000");

    explicit DesktopPairingService(AgentApi *api, QString localAgentBase = defaultLocalAgentBase);

    // None for any status but 200 with an object, and for every error.
    QCoro::Task<std::optional<DesktopPairingCode>> fetch(bool refresh = false);

private:
    AgentApi *m_api;
    QString m_localAgentBase;
};

} // namespace velstrom
