#pragma once

#include "http_types.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace velstrom {
class Clock;
}

namespace velstrom::devcloud {

class TokenService;

// The stand-in for Google's OAuth server in the desktop flow (authorization
// code with PKCE S256 and a loopback redirect):
//   GET  /.well-known/openid-configuration
//   GET  /oauth-standin/authorize   consent page (approve or deny)
//   POST /oauth-standin/decision    redirects to the loopback URI with code or error, and state
//   POST /oauth-standin/token       code + code_verifier -> ID token for accounts:signInWithIdp
class OAuthStandin {
public:
    static QString routeSegment() { return QStringLiteral("oauth-standin"); }

    OAuthStandin(TokenService &tokens, const Clock &clock);

    HttpServerResponse discovery(const QString &origin) const;
    HttpServerResponse handle(const HttpServerRequest &request);

    // http://<loopback IP>:<port>/... only.
    static bool acceptableRedirectUri(const QString &uri);
    static QString challengeFor(const QString &verifier);

private:
    struct Consent {
        QString clientId;
        QString redirectUri;
        QString state;
        QString challenge;
        QString scope;
        QString nonce;
        qint64 expiresAtMs = 0;
    };
    struct Grant {
        Consent consent;
        QJsonObject identity; // sub, email, name
        qint64 expiresAtMs = 0;
    };

    HttpServerResponse authorize(const HttpServerRequest &request);
    HttpServerResponse decide(const HttpServerRequest &request);
    HttpServerResponse token(const HttpServerRequest &request);
    static HttpServerResponse redirect(const Consent &consent, const QList<QPair<QString, QString>> &items);
    void dropExpired();

    TokenService &m_tokens;
    const Clock &m_clock;
    QHash<QString, Consent> m_consents; // by consent id, while the page is open
    QHash<QString, Grant> m_codes; // by authorization code, single use
};

} // namespace velstrom::devcloud
