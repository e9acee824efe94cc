#pragma once

#include "function_registry.h"
#include "http_types.h"

#include <QHash>
#include <QString>

namespace velstrom {
class Clock;
}

namespace velstrom::devcloud {

class AccountStore;
class TokenService;

// The Discord sign-in of the development cloud: a session the desktop polls,
// and a consent page in the browser (at /discord-standin/...) that approves
// or denies it. Approval signs in the account linked to the Discord identity
// typed on the page (made on first use) and hands out a custom token once.
class DiscordStandin {
public:
    static QString providerId() { return QStringLiteral("discord.com"); }
    static QString routeSegment() { return QStringLiteral("discord-standin"); }

    DiscordStandin(AccountStore &accounts, TokenService &tokens, const Clock &clock, int sessionSeconds);

    struct Created {
        QString sessionId; // the desktop's polling secret
        QString state; // what the browser's page carries instead
    };
    Created createSession();
    // The answer of "discordAuthStatus" for one session id.
    FunctionResult status(const QString &sessionId);
    // GET /discord-standin/authorize?state=... and POST /discord-standin/decision.
    HttpServerResponse handlePage(const HttpServerRequest &request);

private:
    enum class Stage { Pending, Approved, Denied, Collected };
    struct Session {
        QString id;
        QString state;
        qint64 expiresAtMs = 0;
        Stage stage = Stage::Pending;
        QString token;
    };

    Session *sessionForState(const QString &state);
    bool expired(const Session &session) const;
    void dropStale();
    HttpServerResponse consentPage(const Session &session) const;
    HttpServerResponse decide(const HttpServerRequest &request);
    // The uid linked to the Discord id, made and linked on first use.
    QString linkedAccount(const QString &discordId, const QString &username, const QString &email);

    AccountStore &m_accounts;
    TokenService &m_tokens;
    const Clock &m_clock;
    int m_sessionSeconds;
    QHash<QString, Session> m_sessions; // by session id
};

void registerDiscordFunctions(FunctionRegistry &registry, DiscordStandin &standin);

} // namespace velstrom::devcloud
