#pragma once

#include "cloud/auth_exception.h"
#include "cloud/auth_user.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/id_token_source.h"
#include "core/http_client.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <optional>

namespace velstrom {

class Clock;
class HttpClient;
class SecretStore;

// The account service client: e-mail/password, custom-token and provider
// sign-in, the second-factor resolver, the ID token kept fresh from the
// refresh token, profile updates and account deletion. The session (refresh
// token and user) lives in the SecretStore so it survives a restart.
// Failures throw AuthException.
class CloudAccount final : public QObject, public IdTokenSource {
    Q_OBJECT
    Q_PROPERTY(bool authStateKnown READ authStateKnown NOTIFY authStateChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY authStateChanged)
    Q_PROPERTY(QString uid READ uid NOTIFY authStateChanged)
    Q_PROPERTY(QString email READ email NOTIFY authStateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY authStateChanged)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY authStateChanged)
public:
    static inline const QString sessionSecretKey = QStringLiteral("velstrom_account_session");

    struct Options {
        // The ID token is renewed once it is this close to its expiry.
        std::chrono::seconds refreshMargin {300};
        std::chrono::milliseconds requestTimeout {20000};
    };

    CloudAccount(HttpClient *http, CloudEndpoints endpoints, SecretStore *secrets, const Clock *clock, Options options,
        QObject *parent = nullptr);
    CloudAccount(HttpClient *http, CloudEndpoints endpoints, SecretStore *secrets, const Clock *clock,
        QObject *parent = nullptr);
    ~CloudAccount() override;

    // False until restoreSession() has decided whether someone is signed in.
    bool authStateKnown() const { return m_stateKnown; }
    bool signedIn() const { return m_user.has_value(); }
    std::optional<AuthUser> currentUser() const { return m_user; }
    QString uid() const { return m_user ? m_user->uid : QString(); }
    QString email() const { return m_user ? m_user->email : QString(); }
    QString displayName() const { return m_user ? m_user->displayName : QString(); }
    QString photoUrl() const { return m_user ? m_user->photoUrl : QString(); }

    // Reads the stored session, without the network: a stored user is signed
    // in at once and gets a fresh ID token on first use.
    QCoro::Task<> restoreSession();

    QCoro::Task<AuthUser> signUp(QString email, QString password);
    QCoro::Task<AuthUser> signInWithPassword(QString email, QString password);
    QCoro::Task<AuthUser> signInWithCustomToken(QString token);
    // Provider sign-in with the provider's ID token (the desktop Google flow).
    QCoro::Task<AuthUser> signInWithIdp(QString providerId, QString providerIdToken);
    // Finishes a sign-in that threw "multi-factor-auth-required".
    QCoro::Task<AuthUser> resolveTotpSignIn(MultiFactorResolver resolver, QString enrollmentId, QString code);

    // The current ID token, renewed when near expiry or when forced. Throws
    // "no-current-user" when signed out. A refresh the service refuses for
    // good (expired, disabled or deleted account) signs out.
    QCoro::Task<QString> getIdToken(bool forceRefresh = false);
    // IdTokenSource: the same, with nothing for signed out or a failed refresh.
    QCoro::Task<std::optional<QString>> idToken() override;
    // A forced refresh; nothing when signed out or the refresh failed.
    QCoro::Task<std::optional<QString>> refreshedIdToken() override;

    // Empty values are removed from the profile; std::nullopt leaves them as they are.
    QCoro::Task<AuthUser> updateProfile(std::optional<QString> displayName, std::optional<QString> photoUrl);
    QCoro::Task<> deleteAccount();
    QCoro::Task<> signOut();

Q_SIGNALS:
    // Sign-in, sign-out, a changed profile, or the first decision after start.
    void authStateChanged();
    void refreshSettled(); // internal: wakes callers waiting for a running refresh

private:
    // Sends one request to the account service; transport failures and error
    // answers become AuthException.
    QCoro::Task<HttpResponse> exchange(HttpRequest request);

    struct Session {
        QString idToken;
        QString refreshToken;
        QDateTime expiresAt; // invalid: no ID token yet
    };

    QCoro::Task<QJsonObject> post(QUrl url, QJsonObject body);
    // post() of a body carrying the ID token; a refusal of that token as
    // expired renews it once and asks again.
    QCoro::Task<QJsonObject> postWithIdToken(QUrl url, QJsonObject body);
    QCoro::Task<AuthUser> completeSignIn(QJsonObject response);
    QCoro::Task<AuthUser> lookupUser(QString idToken);
    QCoro::Task<> refresh();
    void applyTokens(const QString &idToken, const QString &refreshToken, const QJsonValue &expiresIn);
    QCoro::Task<> persist();
    QCoro::Task<> clearSession();
    bool needsRefresh() const;

    HttpClient *m_http;
    CloudEndpoints m_endpoints;
    SecretStore *m_secrets;
    const Clock *m_clock;
    Options m_options;

    bool m_stateKnown = false;
    std::optional<AuthUser> m_user;
    Session m_session;
    quint64 m_generation = 0; // bumped whenever the session is replaced or dropped
    bool m_refreshing = false;
};

} // namespace velstrom
