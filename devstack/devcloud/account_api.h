#pragma once

#include "account_store.h"
#include "http_types.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace velstrom {
class Clock;
}

namespace velstrom::devcloud {

class TokenService;

// Who the identity provider says the user is.
struct IdpIdentity {
    QString federatedId; // the provider's subject
    QString email;
    bool emailVerified = false;
    QString displayName;
    QString photoUrl;
    QJsonObject rawUserInfo;
};

// Identity Toolkit v1 (accounts:*), v2 mfaSignIn:finalize and the secure
// token refresh, with the production error bodies.
class AccountApi {
public:
    // Checks the "postBody" of signInWithIdp (form fields such as id_token,
    // access_token) for one provider id; no value means INVALID_IDP_RESPONSE.
    using IdpVerifier = std::function<std::optional<IdpIdentity>(const QHash<QString, QString> &postBody)>;

    AccountApi(AccountStore &accounts, TokenService &tokens, const Clock &clock);

    // "google.com" accepts the development OAuth stand-in's ID tokens by
    // default; another provider (or a different stand-in) registers here.
    void registerIdpProvider(const QString &providerId, IdpVerifier verifier);
    void setEmailEnumerationProtection(bool on) { m_enumerationProtection = on; }

    // segments after the host, e.g. {"v1", "accounts:signUp"}.
    HttpServerResponse handleIdentityToolkit(const QStringList &segments, const HttpServerRequest &request);
    HttpServerResponse handleSecureToken(const QStringList &segments, const HttpServerRequest &request);

    // The successful sign-in answer with fresh tokens.
    QJsonObject signInResult(const UserRecord &user, const QString &provider);

    static HttpServerResponse error(const QString &message, int status = 400);

private:
    HttpServerResponse signUp(const QJsonObject &body);
    HttpServerResponse signInWithPassword(const QJsonObject &body);
    HttpServerResponse signInWithCustomToken(const QJsonObject &body);
    HttpServerResponse signInWithIdp(const QJsonObject &body);
    HttpServerResponse lookup(const QJsonObject &body);
    HttpServerResponse update(const QJsonObject &body);
    HttpServerResponse deleteAccount(const QJsonObject &body);
    HttpServerResponse mfaFinalize(const QJsonObject &body);
    // An error response when the body's idToken is not usable.
    std::optional<HttpServerResponse> userFromIdToken(const QJsonObject &body, UserRecord *user) const;
    QJsonObject userInfo(const UserRecord &user) const;
    static bool validEmail(const QString &email);

    AccountStore &m_accounts;
    TokenService &m_tokens;
    const Clock &m_clock;
    QHash<QString, IdpVerifier> m_idpVerifiers;
    bool m_enumerationProtection = false;
};

} // namespace velstrom::devcloud
