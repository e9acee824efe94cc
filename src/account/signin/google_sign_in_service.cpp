/*
 * Signs in with Google by the OAuth authorization code flow with PKCE, using the user's browser
 * and a loopback listener. signIn() starts the listener before it builds the consent URL, because
 * that URL carries the redirect address; it then waits for the redirect, checks it and passes the
 * code to exchangeCode(). The ID token that comes back goes to the account service. The consent
 * URL shows only a hash of the verifier, and the verifier itself is sent with the code, which ties
 * the two steps together.
 */
#include "account/signin/google_sign_in_service.h"

#include "account/signin/external_browser.h"
#include "account/signin/loopback_redirect_listener.h"
#include "account/signin/sign_in_log.h"
#include "cloud/auth_exception.h"
#include "cloud/cloud_account.h"
#include "core/deployment_settings.h"
#include "core/http_client.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>

#include <QCoroSignal>

namespace velstrom {

namespace {

const QString kProviderId = QStringLiteral("google.com");

// Without '=' padding, as PKCE requires; the remaining characters need no escaping in a query.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// `bytes` random bytes from the system's secure source, base64url-encoded.
QString randomUrlSafe(int bytes)
{
    // Rounds up to whole 32-bit words and then copies only the bytes asked for: 10 bytes take 3
    // words, and the last 2 of their 12 bytes are dropped.
    QList<quint32> words((bytes + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray raw(reinterpret_cast<const char *>(words.constData()), bytes);
    return QString::fromLatin1(base64Url(raw));
}

QString s256Challenge(const QString &verifier)
{
    // Hashes the verifier's text, not the random bytes it was made from, since the server repeats
    // this on the text it receives. The 32-byte digest becomes 43 characters.
    return QString::fromLatin1(base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

QByteArray formEncode(const QList<std::pair<QString, QString>> &items)
{
    QByteArray encoded;
    for (const auto &[key, value] : items) {
        if (!encoded.isEmpty())
            encoded += '&';
        // Names and values are both encoded, so an '&' or '=' inside a value cannot split the
        // form; a space becomes %20.
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

[[noreturn]] void fail(const char *code, const QString &message)
{
    throw AuthException(QString::fromLatin1(code), message);
}

// The error fields of an OAuth error answer; safe to show, they never carry secrets.
QString oauthErrorText(const QJsonObject &body)
{
    const QString error = body.value(QStringLiteral("error")).toString();
    const QString description = body.value(QStringLiteral("error_description")).toString();
    if (description.isEmpty())
        return error;
    // With both fields the text reads like "invalid_grant: Code expired"; with neither it is
    // empty.
    return error.isEmpty() ? description : error + QStringLiteral(": ") + description;
}

} // namespace

GoogleSignInService::Config GoogleSignInService::Config::fromDeployment(const DeploymentSettings &settings)
{
    Config config;
    config.clientId = settings.google.clientId;
    config.clientSecret = settings.google.clientSecret;
    config.authorizationEndpoint = settings.google.authorizationEndpoint;
    config.tokenEndpoint = settings.google.tokenEndpoint;
    return config;
}

GoogleSignInService::GoogleSignInService(
    Config config, HttpClient *http, CloudAccount *account, ExternalBrowser *browser, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_http(http)
    , m_account(account)
    , m_browser(browser)
{
}

QCoro::Task<AuthUser> GoogleSignInService::signIn()
{
    // Locals: the service may go away while the browser is open.
    const Config config = m_config;
    HttpClient *http = m_http;
    CloudAccount *account = m_account;
    // The client secret is not required here; exchangeCode() leaves it out when empty.
    if (config.clientId.trimmed().isEmpty() || !config.authorizationEndpoint.isValid()
        || !config.tokenEndpoint.isValid())
        fail("desktop-google-not-configured", QStringLiteral("Google sign-in has no OAuth client in this build"));

    // Lives in the coroutine's frame, so it is destroyed on every way out, exceptions included.
    LoopbackRedirectListener listener(callbackPath);
    if (!listener.listen())
        fail("desktop-browser-failed", QStringLiteral("Could not listen for the browser on the loopback interface"));
    const QString redirectUri = listener.redirectUri().toString(QUrl::FullyEncoded);
    // Ties the redirect to this one attempt: 32 random bytes, 43 characters, compared when the
    // browser returns.
    const QString state = randomUrlSafe(32);
    const QString verifier = randomUrlSafe(48); // 64 characters; PKCE wants 43 to 128

    QUrl consentUrl = config.authorizationEndpoint;
    // setQuery() replaces the whole query, so items already in the configured endpoint are carried
    // over: "a=1" becomes "a=1&response_type=code" and so on.
    QByteArray query = consentUrl.query(QUrl::FullyEncoded).toLatin1();
    if (!query.isEmpty())
        query += '&';
    query += formEncode({{QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), config.clientId}, {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")}, {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), s256Challenge(verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
    consentUrl.setQuery(QString::fromLatin1(query), QUrl::StrictMode);

    // Members can still be used here, as nothing has been awaited yet.
    if (!m_browser || !m_browser->open(consentUrl))
        fail("desktop-browser-failed", QStringLiteral("Could not open the browser for Google"));
    Q_EMIT browserOpened(consentUrl);

    // The redirect may already be in, and waiting for a signal that has fired would last until the
    // timeout. The wait also ends on timeout, so the check is repeated afterwards.
    if (!listener.hasRedirect())
        co_await qCoro(&listener, &LoopbackRedirectListener::redirectReceived, config.browserTimeout);
    if (!listener.hasRedirect())
        fail("desktop-oauth-timeout", QStringLiteral("The browser did not come back from Google in time"));

    const QUrlQuery redirect = listener.redirectQuery();
    // The state is judged first: a redirect we did not ask for proves nothing else.
    if (redirect.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
        // The browser gets its answer before fail() throws, because the exception destroys the
        // listener.
        listener.answerBrowser(false);
        fail("desktop-oauth-state", QStringLiteral("The browser returned with a state this sign-in did not send"));
    }
    const QString error = redirect.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        listener.answerBrowser(false);
        fail("desktop-oauth-denied", QStringLiteral("Google sign-in was not allowed: %1").arg(error));
    }
    const QString code = redirect.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        listener.answerBrowser(false);
        fail("desktop-oauth-denied", QStringLiteral("Google sign-in returned no authorization code"));
    }
    // Tells the browser only that the redirect was accepted. The token exchange is still to come,
    // and its outcome goes to the caller alone.
    listener.answerBrowser(true);

    const QString idToken = co_await exchangeCode(http, config, code, verifier, redirectUri);
    const QString providerId = kProviderId;
    co_return co_await account->signInWithIdp(providerId, idToken);
}

// Parameters are taken by value so that they live in the coroutine's frame, and no member is used,
// so the exchange can finish without the service.
QCoro::Task<QString> GoogleSignInService::exchangeCode(
    HttpClient *http, Config config, QString code, QString verifier, QString redirectUri)
{
    // OAuth expects the same redirect_uri as in the consent request, port included, so the caller
    // passes on the very string it used there.
    QList<std::pair<QString, QString>> form {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code}, {QStringLiteral("client_id"), config.clientId},
        {QStringLiteral("redirect_uri"), redirectUri}, {QStringLiteral("code_verifier"), verifier}};
    if (!config.clientSecret.isEmpty())
        form.append({QStringLiteral("client_secret"), config.clientSecret});

    HttpRequest request;
    request.method = "POST";
    request.url = config.tokenEndpoint;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.body = formEncode(form);
    request.timeout = config.exchangeTimeout;

    HttpResponse response;
    try {
        response = co_await http->send(request);
    } catch (const NetworkError &error) {
        // Only NetworkError is turned into a sign-in failure; other exceptions pass through
        // unchanged.
        fail("desktop-token-exchange", QStringLiteral("The Google token exchange failed: %1").arg(error.message()));
    }
    // A body that is not a JSON object becomes an empty one, so with status 200 it ends at the
    // missing ID token check.
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    // Status 400 with error "invalid_grant" ends in "answered 400: invalid_grant"; without error
    // fields only the number is shown.
    if (response.status != 200) {
        const QString detail = oauthErrorText(body);
        fail("desktop-token-exchange",
            QStringLiteral("The Google token exchange answered %1%2")
                .arg(response.status)
                .arg(detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    }
    const QString idToken = body.value(QStringLiteral("id_token")).toString();
    if (idToken.isEmpty())
        fail("desktop-no-id-token", QStringLiteral("The Google token answer holds no ID token"));
    qCDebug(lcSignIn) << "Google token exchange succeeded";
    co_return idToken;
}

} // namespace velstrom
