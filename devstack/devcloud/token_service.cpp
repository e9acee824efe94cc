/*
 * Issues and checks the credentials of the sign-in system. ID tokens, custom tokens and OAuth ID
 * tokens are signed claims that all use the database's one signing key, so the issuer and audience
 * claims tell them apart. Refresh tokens and MFA pending credentials are random strings looked up
 * in tables that hold only their hashes. JWT times are in seconds, while the table times are in
 * milliseconds, and both come from the injected clock.
 */
#include "token_service.h"

#include "database.h"
#include "jwt.h"

#include "core/clock.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVariant>

namespace velstrom::devcloud {

namespace {
constexpr int kMfaPendingSeconds = 300;
// This audience marks custom tokens. An ID token carries the project id there instead, so
// verifyCustomToken turns it down although the key is the same.
const QString kCustomTokenAudience
    = QStringLiteral("https://identitytoolkit.googleapis.com/google.identity.identitytoolkit.v1.IdentityToolkit");
} // namespace

TokenService::TokenService(
    Database &db, AccountStore &accounts, const Clock &clock, QString projectId, int lifetimeSeconds)
    : m_db(db)
    , m_accounts(accounts)
    , m_clock(clock)
    , m_projectId(std::move(projectId))
    , m_lifetimeSeconds(lifetimeSeconds)
{
}

// The hash is unsalted on purpose of lookup: the same secret must give the same digest for the
// WHERE clauses below to find its row.
QByteArray TokenService::hashSecret(const QByteArray &secret)
{
    return QCryptographicHash::hash(secret, QCryptographicHash::Sha256);
}

QByteArray TokenService::randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return jwt::base64Url(raw);
}

QByteArray TokenService::mintIdToken(const UserRecord &user, const QString &signInProvider) const
{
    const qint64 now = m_clock.nowMs() / 1000;
    // Keys are provider ids, so if a user has two links with the same provider id, the later one
    // replaces the earlier.
    QJsonObject identities;
    if (!user.email.isEmpty())
        identities.insert(QStringLiteral("email"), QJsonArray {user.email});
    for (const ProviderLink &link : user.providers)
        identities.insert(link.providerId, QJsonArray {link.federatedId});
    QJsonObject claims {
        {QStringLiteral("iss"), QStringLiteral("https://securetoken.google.com/") + m_projectId},
        {QStringLiteral("aud"), m_projectId},
        {QStringLiteral("auth_time"), now},
        {QStringLiteral("user_id"), user.uid},
        {QStringLiteral("sub"), user.uid},
        {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), now + m_lifetimeSeconds},
        {QStringLiteral("firebase"),
            QJsonObject {
                {QStringLiteral("identities"), identities}, {QStringLiteral("sign_in_provider"), signInProvider}}},
    };
    if (!user.email.isEmpty()) {
        claims.insert(QStringLiteral("email"), user.email);
        claims.insert(QStringLiteral("email_verified"), user.emailVerified);
    }
    if (!user.displayName.isEmpty())
        claims.insert(QStringLiteral("name"), user.displayName);
    if (!user.photoUrl.isEmpty())
        claims.insert(QStringLiteral("picture"), user.photoUrl);
    return jwt::sign(claims, m_db.signingKey());
}

// Checks go from the token to the account: signature, issuer, audience and subject, then expiry,
// then the user. The account is looked up on every call, so disabling or removing a user also
// affects tokens issued before. uid and claims are filled only on success.
TokenService::Verified TokenService::verifyIdToken(const QByteArray &token) const
{
    Verified result;
    if (token.isEmpty()) {
        result.failure = Failure::Missing;
        return result;
    }
    const auto claims = jwt::verify(token, m_db.signingKey());
    if (!claims
        || claims->value(QStringLiteral("iss")).toString()
            != QStringLiteral("https://securetoken.google.com/") + m_projectId
        || claims->value(QStringLiteral("aud")).toString() != m_projectId
        || claims->value(QStringLiteral("sub")).toString().isEmpty()) {
        result.failure = Failure::Invalid;
        return result;
    }
    const qint64 now = m_clock.nowMs() / 1000;
    // The end is exclusive: with exp at 1000, the token is already expired when the clock reads
    // 1000.
    if (claims->value(QStringLiteral("exp")).toInteger() <= now) {
        result.failure = Failure::Expired;
        return result;
    }
    const QString uid = claims->value(QStringLiteral("sub")).toString();
    const auto user = m_accounts.byUid(uid);
    if (!user) {
        result.failure = Failure::UserNotFound;
        return result;
    }
    if (user->disabled) {
        result.failure = Failure::UserDisabled;
        return result;
    }
    // Raising validSince revokes older tokens before their exp. A token issued in that same second
    // still passes, because the comparison is strict.
    if (claims->value(QStringLiteral("iat")).toInteger() < user->validSince) {
        result.failure = Failure::Expired;
        return result;
    }
    result.uid = uid;
    result.claims = *claims;
    return result;
}

// Missing means an empty header, which StorageApi treats as an anonymous caller, while Invalid
// leads to a 401 there. Trimming comes first, so "Bearer " with nothing after it has no space left
// and counts as Invalid, not Missing.
TokenService::Verified TokenService::verifyAuthorization(const QByteArray &headerValue) const
{
    const QByteArray value = headerValue.trimmed();
    const qsizetype space = value.indexOf(' ');
    if (value.isEmpty() || space < 0) {
        Verified missing;
        missing.failure = value.isEmpty() ? Failure::Missing : Failure::Invalid;
        return missing;
    }
    const QByteArray scheme = value.left(space).toLower();
    if (scheme != "bearer" && scheme != "firebase") {
        Verified invalid;
        invalid.failure = Failure::Invalid;
        return invalid;
    }
    return verifyIdToken(value.mid(space + 1).trimmed());
}

// The plain token exists only in the return value, as the row keeps just its hash; it cannot be
// read back later.
QByteArray TokenService::issueRefreshToken(const QString &uid)
{
    const QByteArray token = randomToken(48);
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("INSERT INTO refresh_tokens (token_hash, uid, created_at) VALUES (?,?,?)"));
    query.addBindValue(hashSecret(token));
    query.addBindValue(uid);
    query.addBindValue(m_clock.nowMs());
    query.exec();
    return token;
}

// The row stays in place, so the same refresh token can be exchanged again.
std::optional<QString> TokenService::uidForRefreshToken(const QByteArray &token) const
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("SELECT uid FROM refresh_tokens WHERE token_hash = ?"));
    query.addBindValue(hashSecret(token));
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toString();
}

QByteArray TokenService::issueMfaPendingCredential(const QString &uid)
{
    const QByteArray credential = randomToken(32);
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("INSERT INTO mfa_pending (credential_hash, uid, expires_at) VALUES (?,?,?)"));
    query.addBindValue(hashSecret(credential));
    query.addBindValue(uid);
    // expires_at is in milliseconds, so the 300 seconds add 300000.
    query.addBindValue(m_clock.nowMs() + kMfaPendingSeconds * 1000);
    query.exec();
    return credential;
}

std::optional<QString> TokenService::peekMfaPendingCredential(const QByteArray &credential) const
{
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("SELECT uid, expires_at FROM mfa_pending WHERE credential_hash = ?"));
    query.addBindValue(hashSecret(credential));
    if (!query.exec() || !query.next() || query.value(1).toLongLong() <= m_clock.nowMs())
        return std::nullopt;
    return query.value(0).toString();
}

// The uid has to be read before the DELETE removes its row. A second call with the same credential
// finds nothing and returns nullopt. The same statement also clears out expired rows of other
// users.
std::optional<QString> TokenService::consumeMfaPendingCredential(const QByteArray &credential)
{
    const auto uid = peekMfaPendingCredential(credential);
    QSqlQuery query(m_db.sql());
    query.prepare(QStringLiteral("DELETE FROM mfa_pending WHERE credential_hash = ? OR expires_at <= ?"));
    query.addBindValue(hashSecret(credential));
    query.addBindValue(m_clock.nowMs());
    query.exec();
    return uid;
}

QByteArray TokenService::mintCustomToken(const QString &uid, const QJsonObject &developerClaims) const
{
    const qint64 now = m_clock.nowMs() / 1000;
    QJsonObject claims {{QStringLiteral("iss"), QStringLiteral("devcloud@") + m_projectId},
        {QStringLiteral("sub"), QStringLiteral("devcloud@") + m_projectId},
        {QStringLiteral("aud"), kCustomTokenAudience}, {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), now + 3600}, {QStringLiteral("uid"), uid}};
    // Developer claims are nested under their own key, so they cannot overwrite iss, exp or uid.
    if (!developerClaims.isEmpty())
        claims.insert(QStringLiteral("claims"), developerClaims);
    return jwt::sign(claims, m_db.signingKey());
}

std::optional<QString> TokenService::verifyCustomToken(const QByteArray &token) const
{
    const auto claims = jwt::verify(token, m_db.signingKey());
    if (!claims || claims->value(QStringLiteral("aud")).toString() != kCustomTokenAudience)
        return std::nullopt;
    if (claims->value(QStringLiteral("exp")).toInteger() <= m_clock.nowMs() / 1000)
        return std::nullopt;
    const QString uid = claims->value(QStringLiteral("uid")).toString();
    if (uid.isEmpty() || uid.size() > 128)
        return std::nullopt;
    return uid;
}

QString TokenService::oauthIssuer()
{
    return QStringLiteral("velstrom-devcloud-oauth");
}

// The issuer is set last over whatever the caller passed, since verifyOAuthIdToken relies on it.
// iat and exp are filled in only when absent, so a caller can choose its own lifetime, even one
// that has already ended.
QByteArray TokenService::mintOAuthIdToken(const QJsonObject &claims) const
{
    QJsonObject all = claims;
    const qint64 now = m_clock.nowMs() / 1000;
    all.insert(QStringLiteral("iss"), oauthIssuer());
    if (!all.contains(QStringLiteral("iat")))
        all.insert(QStringLiteral("iat"), now);
    if (!all.contains(QStringLiteral("exp")))
        all.insert(QStringLiteral("exp"), now + 3600);
    return jwt::sign(all, m_db.signingKey());
}

std::optional<QJsonObject> TokenService::verifyOAuthIdToken(const QByteArray &token) const
{
    const auto claims = jwt::verify(token, m_db.signingKey());
    if (!claims || claims->value(QStringLiteral("iss")).toString() != oauthIssuer()
        || claims->value(QStringLiteral("sub")).toString().isEmpty())
        return std::nullopt;
    // A token without exp reads as 0 here and is therefore treated as expired.
    if (claims->value(QStringLiteral("exp")).toInteger() <= m_clock.nowMs() / 1000)
        return std::nullopt;
    return claims;
}

} // namespace velstrom::devcloud
