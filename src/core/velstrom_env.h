#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace velstrom {

class Preferences;

// Raised when a value may not be used in the current state, such as an agent
// base that would carry credentials over plain http to a public host.
class StateError : public std::logic_error {
public:
    explicit StateError(const QString &message)
        : std::logic_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The environment's endpoint policy: which addresses may reach the PC agent,
// where backend functions live and the ordered agent base candidates.
// Filled once at start-up, then only read.
class VelstromEnv {
public:
    static inline const QString pcConnectionUrlKey = QStringLiteral("velstrom_pc_connection_url");

    VelstromEnv(QUrl appOrigin, QUrl relayOrigin, QString localAgentBase = QStringLiteral("http://127.0.0.1:5000"));

    void loadFromPrefs(const Preferences &prefs);

    QString pcConnectionUrl() const { return m_pcConnectionUrl; }
    QString relayUrl() const { return m_relayUrl; }
    QString localAgentBase() const { return m_localAgentBase; }
    QUrl appOrigin() const { return m_appOrigin; }

    QString effectiveRelayUrl() const;
    QUrl apiFunction(const QString &name) const;
    QStringList agentBaseUrls() const;

    QString usablePcConnectionUrl(const QString &url) const;
    bool isProductionRelay(const QString &url) const;

    static bool isPrivateHost(const QString &host);
    static bool isLoopback(const QString &host);

    // Throws StateError("Insecure agent URL blocked: <base>") unless the base is
    // https, loopback or on a private LAN address.
    static void assertSecureAgentBase(const QString &base);

private:
    QUrl m_appOrigin;
    QString m_relayOrigin;
    QString m_localAgentBase;
    QString m_pcConnectionUrl;
    QString m_relayUrl;
};

} // namespace velstrom
