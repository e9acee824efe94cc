#pragma once

#include "account_store.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velstrom {
class Clock;
}

namespace velstrom::devcloud {

class Database;

// Issues and checks every token of the account service: ID tokens (signed
// JWTs), refresh tokens and MFA pending credentials (random, stored hashed),
// custom tokens and the development OAuth stand-in's ID tokens.
class TokenService {
public:
    enum class Failure { None, Missing, Invalid, Expired, UserNotFound, UserDisabled };

    struct Verified {
        Failure failure = Failure::None;
        QString uid;
        QJsonObject claims;
        bool ok() const { return failure == Failure::None; }
    };

    TokenService(Database &db, AccountStore &accounts, const Clock &clock, QString projectId, int lifetimeSeconds);

    QString projectId() const { return m_projectId; }
    int lifetimeSeconds() const { return m_lifetimeSeconds; }

    QByteArray mintIdToken(const UserRecord &user, const QString &signInProvider) const;
    Verified verifyIdToken(const QByteArray &token) const;
    // Reads "Authorization: Bearer <token>" (or "Firebase <token>").
    Verified verifyAuthorization(const QByteArray &headerValue) const;

    QByteArray issueRefreshToken(const QString &uid);
    std::optional<QString> uidForRefreshToken(const QByteArray &token) const;

    QByteArray issueMfaPendingCredential(const QString &uid);
    // One use only: a matching credential is consumed.
    std::optional<QString> consumeMfaPendingCredential(const QByteArray &credential);
    std::optional<QString> peekMfaPendingCredential(const QByteArray &credential) const;

    // Custom tokens as the Admin SDK makes them (claim "uid"), signed with our key.
    QByteArray mintCustomToken(const QString &uid, const QJsonObject &developerClaims = {}) const;
    std::optional<QString> verifyCustomToken(const QByteArray &token) const;

    // ID tokens of the development OAuth stand-in ("iss" kOAuthIssuer).
    static QString oauthIssuer();
    QByteArray mintOAuthIdToken(const QJsonObject &claims) const;
    std::optional<QJsonObject> verifyOAuthIdToken(const QByteArray &token) const;

private:
    static QByteArray hashSecret(const QByteArray &secret);
    static QByteArray randomToken(int bytes);

    Database &m_db;
    AccountStore &m_accounts;
    const Clock &m_clock;
    QString m_projectId;
    int m_lifetimeSeconds;
};

} // namespace velstrom::devcloud
