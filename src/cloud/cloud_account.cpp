/*
 * Signs users in and out, keeps their tokens fresh and stores the session for the next start. The
 * sign-in methods post their credentials and finish in completeSignIn(), which fills m_session and
 * m_user; later requests get their token from getIdToken(), which runs refresh() when it is due.
 * Each start or end of a session raises m_generation, so a coroutine resuming from an await can
 * tell whether its session is still the current one. Service and network failures leave exchange()
 * as AuthExceptions.
 */
#include "cloud/cloud_account.h"

#include "core/clock.h"
#include "core/http_client.h"
#include "platform/secret_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrl>

#include <QCoroSignal>

#include <exception>

namespace velstrom {

Q_LOGGING_CATEGORY(lcAccount, "velstrom.cloud.account", QtWarningMsg)

namespace {

QString text(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString();
}

AuthUser userFrom(const QJsonObject &object)
{
    // Reads both sign-in answers and lookup entries. Absent fields become empty or false, so
    // callers test uid to see whether an account was described at all.
    AuthUser user;
    user.uid = text(object, QStringLiteral("localId"));
    user.email = text(object, QStringLiteral("email"));
    user.displayName = text(object, QStringLiteral("displayName"));
    user.photoUrl = text(object, QStringLiteral("photoUrl"));
    user.emailVerified = object.value(QStringLiteral("emailVerified")).toBool();
    return user;
}

// Refresh answers that mean the stored session can never work again.
bool endsSession(const QString &code)
{
    // These are client codes, as codeForServerMessage() produces them. "network-request-failed" is
    // not among them, so being offline does not sign the user out.
    return code == u"user-token-expired" || code == u"user-disabled" || code == u"invalid-user-token"
        || code == u"invalid-refresh-token";
}

} // namespace

// The HTTP client, secret store and clock are raw pointers that are not deleted here; they must
// outlive this object and its running coroutines.
CloudAccount::CloudAccount(HttpClient *http, CloudEndpoints endpoints, SecretStore *secrets, const Clock *clock,
    Options options, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_endpoints(std::move(endpoints))
    , m_secrets(secrets)
    , m_clock(clock)
    , m_options(options)
{
}

CloudAccount::CloudAccount(
    HttpClient *http, CloudEndpoints endpoints, SecretStore *secrets, const Clock *clock, QObject *parent)
    : CloudAccount(http, std::move(endpoints), secrets, clock, Options {}, parent)
{
}

CloudAccount::~CloudAccount() = default;

QCoro::Task<QJsonObject> CloudAccount::post(QUrl url, QJsonObject body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = m_options.requestTimeout;

    const HttpResponse response = co_await exchange(std::move(request));
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    // exchange() has already thrown for a status other than 200, so this catches a 200 with an
    // empty body, an array or broken JSON.
    if (!doc.isObject())
        throw AuthException(
            QStringLiteral("internal-error"), QStringLiteral("The account service sent no JSON object"));
    co_return doc.object();
}

QCoro::Task<> CloudAccount::restoreSession()
{
    const std::optional<QString> stored = co_await m_secrets->read(sessionSecretKey);
    // m_user is tested after the read because a sign-in may have finished while it was suspended;
    // the stored session must not replace that newer one.
    if (!m_user && stored) {
        // Broken JSON reads as {}, which leaves the refresh token empty and leads to the removal
        // below.
        const QJsonObject saved = QJsonDocument::fromJson(stored->toUtf8()).object();
        const QString refreshToken = text(saved, QStringLiteral("refreshToken"));
        AuthUser user;
        user.uid = text(saved, QStringLiteral("uid"));
        user.email = text(saved, QStringLiteral("email"));
        user.displayName = text(saved, QStringLiteral("displayName"));
        user.photoUrl = text(saved, QStringLiteral("photoUrl"));
        user.emailVerified = saved.value(QStringLiteral("emailVerified")).toBool();
        if (!refreshToken.isEmpty() && !user.uid.isEmpty()) {
            ++m_generation;
            // Only the refresh token is restored. The empty ID token and invalid expiry make
            // needsRefresh() true, so the first getIdToken() fetches a new one; no request is made
            // here.
            m_session = Session {.idToken = {}, .refreshToken = refreshToken, .expiresAt = {}};
            m_user = user;
        } else {
            qCWarning(lcAccount) << "the stored session is unreadable; starting signed out";
            co_await m_secrets->remove(sessionSecretKey);
        }
    }
    // Announced even when nothing was stored, so listeners can tell "signed out" from "not known
    // yet".
    m_stateKnown = true;
    Q_EMIT authStateChanged();
}

QCoro::Task<AuthUser> CloudAccount::signUp(QString email, QString password)
{
    // returnSecureToken asks for the ID and refresh tokens; completeSignIn() throws if either is
    // absent.
    const QJsonObject body {{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
        {QStringLiteral("returnSecureToken"), true}};
    const QUrl url = m_endpoints.accounts(QStringLiteral("signUp"));
    const QJsonObject response = co_await post(url, body);
    co_return co_await completeSignIn(response);
}

QCoro::Task<AuthUser> CloudAccount::signInWithPassword(QString email, QString password)
{
    const QJsonObject body {{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
        {QStringLiteral("returnSecureToken"), true}};
    const QUrl url = m_endpoints.accounts(QStringLiteral("signInWithPassword"));
    // With a second factor enrolled, the password step does not finish here: completeSignIn()
    // throws with a resolver, which the caller hands to resolveTotpSignIn() along with the code.
    const QJsonObject response = co_await post(url, body);
    co_return co_await completeSignIn(response);
}

QCoro::Task<AuthUser> CloudAccount::signInWithCustomToken(QString token)
{
    const QJsonObject body {{QStringLiteral("token"), token}, {QStringLiteral("returnSecureToken"), true}};
    const QUrl url = m_endpoints.accounts(QStringLiteral("signInWithCustomToken"));
    const QJsonObject response = co_await post(url, body);
    co_return co_await completeSignIn(response);
}

QCoro::Task<AuthUser> CloudAccount::signInWithIdp(QString providerId, QString providerIdToken)
{
    // postBody is itself a form string inside the JSON, so each value is encoded before joining; a
    // bare "&" or "=" in one would split it into further fields.
    const QString postBody = QStringLiteral("id_token=") + CloudEndpoints::encode(providerIdToken)
        + QStringLiteral("&providerId=") + CloudEndpoints::encode(providerId);
    const QJsonObject body {{QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
        {QStringLiteral("postBody"), postBody}, {QStringLiteral("returnSecureToken"), true},
        {QStringLiteral("returnIdpCredential"), true}};
    const QUrl url = m_endpoints.accounts(QStringLiteral("signInWithIdp"));
    const QJsonObject response = co_await post(url, body);
    co_return co_await completeSignIn(response);
}

QCoro::Task<AuthUser> CloudAccount::resolveTotpSignIn(MultiFactorResolver resolver, QString enrollmentId, QString code)
{
    // The pending credential stands for the first step already passed, so no password is sent
    // again; enrollmentId says which enrolled factor the code belongs to.
    const QJsonObject body {{QStringLiteral("mfaPendingCredential"), resolver.pendingCredential},
        {QStringLiteral("mfaEnrollmentId"), enrollmentId},
        {QStringLiteral("totpVerificationInfo"), QJsonObject {{QStringLiteral("verificationCode"), code}}}};
    const QUrl url = m_endpoints.accountsV2(QStringLiteral("mfaSignIn:finalize"));
    const QJsonObject response = co_await post(url, body);
    co_return co_await completeSignIn(response);
}

QCoro::Task<AuthUser> CloudAccount::completeSignIn(QJsonObject response)
{
    // Tested before the tokens, because this answer comes with status 200 and would otherwise be
    // reported as one without tokens. Nothing has been changed yet, so an existing session
    // survives the exception.
    const QString pending = text(response, QStringLiteral("mfaPendingCredential"));
    if (!pending.isEmpty())
        throw AuthException::multiFactorRequired(
            MultiFactorResolver::fromResponse(pending, response.value(QStringLiteral("mfaInfo")).toArray()));

    const QString idToken = text(response, QStringLiteral("idToken"));
    const QString refreshToken = text(response, QStringLiteral("refreshToken"));
    // Both are required: without a refresh token the session could be neither renewed nor stored
    // by persist().
    if (idToken.isEmpty() || refreshToken.isEmpty())
        throw AuthException(QStringLiteral("internal-error"), QStringLiteral("The sign-in answer holds no tokens"));

    // The sign-in answers differ in which profile fields they carry; the
    // lookup gives the whole account. Without it, the answer's own fields do.
    AuthUser user = userFrom(response);
    try {
        user = co_await lookupUser(idToken);
    } catch (const AuthException &error) {
        // The answer's own fields are enough only if they name a uid. Otherwise the lookup error
        // goes to the caller, with the earlier session still in place.
        if (user.uid.isEmpty())
            throw;
        qCDebug(lcAccount) << "lookup after sign-in failed:" << error.code();
    }

    // A refresh still running for the previous session sees the changed number and discards its
    // result.
    ++m_generation;
    m_session = Session {};
    applyTokens(idToken, refreshToken, response.value(QStringLiteral("expiresIn")));
    m_user = user;
    // Comes after m_session and m_user are set, since persist() saves from both. A failed write is
    // only logged, and the sign-in still counts.
    co_await persist();
    m_stateKnown = true;
    Q_EMIT authStateChanged();
    co_return user;
}

QCoro::Task<AuthUser> CloudAccount::lookupUser(QString idToken)
{
    const QJsonObject body {{QStringLiteral("idToken"), idToken}};
    const QUrl url = m_endpoints.accounts(QStringLiteral("lookup"));
    const QJsonObject response = co_await post(url, body);
    // An absent or empty "users" array gives an empty object here, and the uid test below turns
    // that into "user-not-found".
    const QJsonObject first = response.value(QStringLiteral("users")).toArray().at(0).toObject();
    AuthUser user = userFrom(first);
    if (user.uid.isEmpty())
        throw AuthException(QStringLiteral("user-not-found"), QStringLiteral("The account service knows no such user"));
    co_return user;
}

void CloudAccount::applyTokens(const QString &idToken, const QString &refreshToken, const QJsonValue &expiresIn)
{
    // The lifetime may come as the text "3600" or as a number. Text that does not parse gives 0
    // and so takes the default below.
    qint64 seconds = expiresIn.isString() ? expiresIn.toString().toLongLong() : expiresIn.toInteger();
    if (seconds <= 0)
        seconds = 3600; // the second-factor answer names no lifetime; ID tokens live an hour
    m_session.idToken = idToken;
    // An answer without a refresh token leaves the current one in use; overwriting it with an
    // empty string would make the next refresh impossible.
    if (!refreshToken.isEmpty())
        m_session.refreshToken = refreshToken;
    // Kept as a point in time: 3600 seconds received at 12:00:00 gives 13:00:00.
    m_session.expiresAt = m_clock->now().addSecs(seconds);
}

bool CloudAccount::needsRefresh() const
{
    // This is the state right after restoreSession().
    if (m_session.idToken.isEmpty() || !m_session.expiresAt.isValid())
        return true;
    // Renewal starts ahead of the expiry: with a margin of 300 seconds, a token ending at 13:00:00
    // is due from 12:55:00.
    return m_clock->now() >= m_session.expiresAt.addSecs(-m_options.refreshMargin.count());
}

QCoro::Task<> CloudAccount::refresh()
{
    // Set before the first suspension, so a getIdToken() that comes in meanwhile waits and does
    // not start a second refresh.
    m_refreshing = true;
    const quint64 generation = m_generation;
    // The error is kept and rethrown at the end, for two reasons: C++ allows no co_await inside a
    // catch block, and the waiters must be released before the exception leaves.
    std::exception_ptr failure;
    bool dropSession = false;
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = m_endpoints.secureToken();
        request.headers.append(
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")});
        // The body is a form, where a plain "+" or "&" in the token would change its meaning,
        // hence the percent encoding.
        request.body = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(m_session.refreshToken);
        request.timeout = m_options.requestTimeout;
        const HttpResponse response = co_await exchange(std::move(request));
        const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
        QString idToken = text(answer, QStringLiteral("id_token"));
        // Either field is accepted as the token, with id_token preferred.
        if (idToken.isEmpty())
            idToken = text(answer, QStringLiteral("access_token"));
        if (idToken.isEmpty())
            throw AuthException(QStringLiteral("internal-error"), QStringLiteral("The token answer holds no ID token"));
        // If the user signed out or another one signed in meanwhile, these tokens belong to a
        // session that is gone and must not enter the current one.
        if (generation == m_generation) {
            applyTokens(
                idToken, text(answer, QStringLiteral("refresh_token")), answer.value(QStringLiteral("expires_in")));
            co_await persist();
        }
    } catch (const AuthException &error) {
        failure = std::current_exception();
        // The generation test keeps a refusal of the old refresh token from ending a session that
        // began in the meantime.
        dropSession = endsSession(error.code()) && generation == m_generation;
        qCDebug(lcAccount) << "token refresh failed:" << error.code();
    }
    if (dropSession)
        co_await clearSession();
    // The order matters: the session is already cleared and the flag lowered when the signal wakes
    // the waiters, which test both m_user and m_refreshing.
    m_refreshing = false;
    Q_EMIT refreshSettled();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QString> CloudAccount::getIdToken(bool forceRefresh)
{
    // Thrown from three places below, since the user can disappear during either wait.
    const AuthException signedOut(QStringLiteral("no-current-user"), QStringLiteral("Nobody is signed in"));
    if (!m_user)
        throw signedOut;
    if (m_refreshing) {
        // One refresh at a time; the others take its result.
        co_await qCoro(this, &CloudAccount::refreshSettled);
        if (!m_user)
            throw signedOut;
        // After a failed refresh the token is still due, so a waiter that finds none running tries
        // again itself. forceRefresh plays no part here, as the token just fetched is new enough.
        if (needsRefresh() && !m_refreshing)
            co_await refresh();
    } else if (forceRefresh || needsRefresh()) {
        co_await refresh();
    }
    // The session may have ended while refresh() was suspended, even if no exception came.
    if (!m_user)
        throw signedOut;
    // A copy: co_return may move from what it is given.
    const QString token = m_session.idToken;
    co_return token;
}

QCoro::Task<std::optional<QString>> CloudAccount::idToken()
{
    try {
        co_return co_await getIdToken(false);
    } catch (const AuthException &error) {
        // Offline with a token that is still good: use it until it runs out.
        if (error.code() == u"network-request-failed" && m_user && !m_session.idToken.isEmpty()
            && m_session.expiresAt.isValid() && m_clock->now() < m_session.expiresAt) {
            // Works because renewal starts before the expiry: with a 300-second margin and a token
            // ending at 13:00, a network failure at 12:57 still returns it. A refusal by the
            // service does not qualify.
            const QString token = m_session.idToken;
            co_return token;
        }
    }
    // Being signed out and a failed refresh look the same to the caller, and BackendFunctions then
    // makes no call.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CloudAccount::refreshedIdToken()
{
    try {
        co_return co_await getIdToken(true);
    } catch (const AuthException &error) {
        // There is no fallback to the old token as in idToken(), because callers come here after
        // that one was refused.
        qCDebug(lcAccount) << "forced token refresh failed:" << error.code();
    }
    co_return std::nullopt;
}

QCoro::Task<QJsonObject> CloudAccount::postWithIdToken(QUrl url, QJsonObject body)
{
    // The retry needs co_await, which is not allowed in a catch block, so the handler only leaves
    // this note.
    bool expired = false;
    try {
        co_return co_await post(url, body);
    } catch (const AuthException &error) {
        // The token ran out (or was revoked) between reading and using it.
        if (error.code() != u"invalid-user-token" && error.code() != u"user-token-expired")
            throw;
        expired = true;
    }
    if (expired) {
        // insert() replaces the token already in the body. There is one retry; if it fails too,
        // its exception goes to the caller.
        body.insert(QStringLiteral("idToken"), co_await getIdToken(true));
        co_return co_await post(url, body);
    }
    co_return QJsonObject();
}

QCoro::Task<AuthUser> CloudAccount::updateProfile(std::optional<QString> displayName, std::optional<QString> photoUrl)
{
    const QString token = co_await getIdToken(false);
    // Taken after the token was obtained, so it marks the session that the request below is made
    // for.
    const quint64 generation = m_generation;
    QJsonObject body {{QStringLiteral("idToken"), token}, {QStringLiteral("returnSecureToken"), true}};
    QJsonArray deleted;
    // Each field has three cases: nullopt leaves it alone, an empty string deletes it, other text
    // sets it. An empty displayName with no photoUrl sends deleteAttribute ["DISPLAY_NAME"] and
    // does not mention the photo.
    if (displayName) {
        if (displayName->isEmpty())
            deleted.append(QStringLiteral("DISPLAY_NAME"));
        else
            body.insert(QStringLiteral("displayName"), *displayName);
    }
    if (photoUrl) {
        if (photoUrl->isEmpty())
            deleted.append(QStringLiteral("PHOTO_URL"));
        else
            body.insert(QStringLiteral("photoUrl"), *photoUrl);
    }
    if (!deleted.isEmpty())
        body.insert(QStringLiteral("deleteAttribute"), deleted);

    const QUrl url = m_endpoints.accounts(QStringLiteral("update"));
    const QJsonObject response = co_await postWithIdToken(url, body);
    // Without this, the new name could be written into the profile of a user who signed in during
    // the request. The service may already have made the change when this throws.
    if (generation != m_generation || !m_user)
        throw AuthException(QStringLiteral("no-current-user"), QStringLiteral("The session ended during the update"));
    const QString newIdToken = text(response, QStringLiteral("idToken"));
    // With no new token in the answer, the current tokens and their expiry stay as they are.
    if (!newIdToken.isEmpty())
        applyTokens(
            newIdToken, text(response, QStringLiteral("refreshToken")), response.value(QStringLiteral("expiresIn")));
    // Starts from the current profile and changes only the requested fields, using the values
    // passed in, not those in the answer.
    AuthUser user = *m_user;
    if (displayName)
        user.displayName = *displayName;
    if (photoUrl)
        user.photoUrl = *photoUrl;
    m_user = user;
    co_await persist();
    Q_EMIT authStateChanged();
    co_return user;
}

QCoro::Task<> CloudAccount::deleteAccount()
{
    const QString token = co_await getIdToken(false);
    const QJsonObject body {{QStringLiteral("idToken"), token}};
    const QUrl url = m_endpoints.accounts(QStringLiteral("delete"));
    // The local session is cleared only after the service has confirmed; if the request throws,
    // the user stays signed in.
    co_await postWithIdToken(url, body);
    co_await clearSession();
}

QCoro::Task<> CloudAccount::signOut()
{
    // Purely local: the tokens are forgotten and the stored secret removed, with no request to the
    // account service.
    co_await clearSession();
}

QCoro::Task<> CloudAccount::persist()
{
    // A half-filled session is not written, since restoreSession() would reject an entry without a
    // refresh token or uid.
    if (!m_user || m_session.refreshToken.isEmpty())
        co_return;
    // These keys must match the ones restoreSession() reads. The ID token is left out, as it is
    // short-lived and can be fetched again.
    const QJsonObject saved {{QStringLiteral("refreshToken"), m_session.refreshToken},
        {QStringLiteral("uid"), m_user->uid}, {QStringLiteral("email"), m_user->email},
        {QStringLiteral("displayName"), m_user->displayName}, {QStringLiteral("photoUrl"), m_user->photoUrl},
        {QStringLiteral("emailVerified"), m_user->emailVerified}};
    const bool stored = co_await m_secrets->write(
        sessionSecretKey, QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)));
    if (!stored)
        qCWarning(lcAccount) << "the session could not be stored; it will not survive a restart";
}

QCoro::Task<> CloudAccount::clearSession()
{
    // Everything in memory is reset before the await, so code running during the removal already
    // sees a signed-out account and a refresh in flight finds its generation outdated.
    ++m_generation;
    m_session = Session {};
    const bool hadUser = m_user.has_value();
    m_user.reset();
    m_stateKnown = true;
    co_await m_secrets->remove(sessionSecretKey);
    // Clearing when nobody was signed in stays silent, so a second signOut() sends no signal.
    if (hadUser)
        Q_EMIT authStateChanged();
}

QCoro::Task<HttpResponse> CloudAccount::exchange(HttpRequest request)
{
    HttpResponse response;
    try {
        response = co_await m_http->send(request);
    } catch (const NetworkError &error) {
        // Gives network trouble its own code, which idToken() looks for before it falls back to
        // the current token.
        throw AuthException::networkFailure(error.message());
    }
    // Only 200 counts as success; any other status is read as an error answer, whatever its body
    // holds.
    if (response.status != 200)
        throw AuthException::fromErrorResponse(response.status, response.body);
    co_return response;
}

} // namespace velstrom
