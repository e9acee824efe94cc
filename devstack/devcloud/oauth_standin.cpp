/*
 * Plays an OAuth authorization server for development sign-ins, using the code flow with PKCE.
 * authorize() checks the request, stores a Consent under a random id and shows a form; decide()
 * takes that entry out, stores a Grant and redirects with its code; token() spends the code and
 * answers with an ID token from TokenService. m_consents and m_codes carry the state between these
 * requests, and handle() clears expired entries before it picks a handler.
 */
#include "oauth_standin.h"

#include "jwt.h"
#include "oauth_standin_page.h"
#include "token_service.h"

#include "core/clock.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace velstrom::devcloud {

namespace {
// Time to answer the consent form, counted from the moment it is made.
constexpr qint64 kConsentMs = 10 * 60 * 1000;
// Time to exchange a code, counted from the approval and not from the start of the sign-in.
constexpr qint64 kCodeMs = 5 * 60 * 1000;
constexpr int kAccessTokenSeconds = 3600;

// The JSON error form that OAuth sets for token endpoints. Failures in token() go through here,
// because its caller is a program and not a browser to redirect.
HttpServerResponse tokenError(int status, const QString &error, const QString &description)
{
    HttpServerResponse response = HttpServerResponse::json(
        status, {{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}});
    response.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    return response;
}

// The reason is escaped because it goes into HTML: the redirect_uri message has a word in angle
// brackets that a browser would take for a tag.
HttpServerResponse badRequestPage(const QString &why)
{
    // Never redirect to a URI that was not checked: the error stays on this page.
    return standin_page::html(
        400, QStringLiteral("Sign-in request refused"), QStringLiteral("<p>%1</p>").arg(standin_page::escape(why)));
}

bool plausibleEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

// The length and alphabet that PKCE sets for a verifier. The alphabet is plain ASCII, so the
// toLatin1() in challengeFor() loses nothing.
bool validVerifier(const QString &verifier)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
    return pattern.match(verifier).hasMatch();
}
} // namespace

OAuthStandin::OAuthStandin(TokenService &tokens, const Clock &clock)
    : m_tokens(tokens)
    , m_clock(clock)
{
}

bool OAuthStandin::acceptableRedirectUri(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    // The port must be written out, as port() gives -1 without one. User info is refused because
    // it can make another host look like the loopback one, and a fragment because OAuth forbids it
    // in a redirect URI.
    if (!url.isValid() || url.scheme() != QStringLiteral("http") || url.port() <= 0 || !url.userInfo().isEmpty()
        || url.hasFragment())
        return false;
    // Parses literal addresses and looks up no names, so "localhost" gives a null address and is
    // refused.
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

// The S256 method of PKCE: the raw digest is encoded, not its hex text. Its 32 bytes are 256 bits
// at 6 per character, which gives 43 characters without padding, the length authorize() asks for.
QString OAuthStandin::challengeFor(const QString &verifier)
{
    return QString::fromLatin1(
        jwt::base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

// The endpoints follow origin, but the issuer comes from TokenService, which also mints the ID
// tokens. The methods listed must stay in step with what authorize() and token() accept.
HttpServerResponse OAuthStandin::discovery(const QString &origin) const
{
    const QString base = origin + u'/' + routeSegment();
    return HttpServerResponse::json(200,
        {{QStringLiteral("issuer"), TokenService::oauthIssuer()},
            {QStringLiteral("authorization_endpoint"), base + QStringLiteral("/authorize")},
            {QStringLiteral("token_endpoint"), base + QStringLiteral("/token")},
            {QStringLiteral("response_types_supported"), QJsonArray {QStringLiteral("code")}},
            {QStringLiteral("grant_types_supported"), QJsonArray {QStringLiteral("authorization_code")}},
            {QStringLiteral("subject_types_supported"), QJsonArray {QStringLiteral("public")}},
            {QStringLiteral("id_token_signing_alg_values_supported"), QJsonArray {QStringLiteral("HS256")}},
            {QStringLiteral("scopes_supported"),
                QJsonArray {QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile")}},
            {QStringLiteral("code_challenge_methods_supported"), QJsonArray {QStringLiteral("S256")}}});
}

HttpServerResponse OAuthStandin::handle(const HttpServerRequest &request)
{
    // Done before the dispatch, so an entry the handlers find in either map is still live and they
    // compare no times themselves.
    dropExpired();
    // Segment 0 is the route itself. value(1) gives an empty string when there is no second
    // segment, which ends in the 404 below, as does a known page with the wrong method.
    const QString page = request.pathSegments().value(1);
    if (page == QStringLiteral("authorize") && request.method == "GET")
        return authorize(request);
    if (page == QStringLiteral("decision") && request.method == "POST")
        return decide(request);
    if (page == QStringLiteral("token") && request.method == "POST")
        return token(request);
    return standin_page::html(404, QStringLiteral("Not found"), QStringLiteral("<p>No such page.</p>"));
}

void OAuthStandin::dropExpired()
{
    const qint64 now = m_clock.nowMs();
    // The end time itself counts as expired: a code made at 0 ms is gone at 300000.
    m_consents.removeIf([now](const auto &entry) { return now >= entry.value().expiresAtMs; });
    m_codes.removeIf([now](const auto &entry) { return now >= entry.value().expiresAtMs; });
}

// Sends the browser back to the client, for success and error alike. The caller must have checked
// consent.redirectUri first, since it is used here as it is.
HttpServerResponse OAuthStandin::redirect(const Consent &consent, const QList<QPair<QString, QString>> &items)
{
    QUrl target(consent.redirectUri);
    // Starts from the query the client's URI already has, so its own parameters survive.
    QUrlQuery query(target);
    // QUrlQuery expects encoded values and leaves a plus sign alone, which the client could read
    // as a space. Encoding first sends a+b as a%2Bb.
    for (const auto &[key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    // Goes back unchanged with errors too, so the client can match the answer to its request; left
    // out when the client sent none.
    if (!consent.state.isEmpty())
        query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(consent.state)));
    target.setQuery(query);
    HttpServerResponse response = HttpServerResponse::empty(302);
    response.headers.append({"Location", target.toEncoded()});
    response.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    return response;
}

HttpServerResponse OAuthStandin::authorize(const HttpServerRequest &request)
{
    Consent consent;
    consent.clientId = request.queryValue(QStringLiteral("client_id"));
    consent.redirectUri = request.queryValue(QStringLiteral("redirect_uri"));
    // client_id and redirect_uri come first, because an error can be sent to the client only once
    // its URI has passed. Later errors are redirected.
    if (consent.clientId.isEmpty())
        return badRequestPage(QStringLiteral("client_id is missing."));
    if (!acceptableRedirectUri(consent.redirectUri))
        return badRequestPage(
            QStringLiteral("redirect_uri must be a loopback address such as http://127.0.0.1:<port>/."));
    // Read before the first redirect below, so that error answers carry the state as well.
    consent.state = request.queryValue(QStringLiteral("state"));
    consent.challenge = request.queryValue(QStringLiteral("code_challenge"));
    consent.scope = request.queryValue(QStringLiteral("scope"));
    consent.nonce = request.queryValue(QStringLiteral("nonce"));
    if (request.queryValue(QStringLiteral("response_type")) != QStringLiteral("code"))
        return redirect(consent, {{QStringLiteral("error"), QStringLiteral("unsupported_response_type")}});
    // A challenge of another length could not equal what challengeFor() gives, so the sign-in
    // would fail at the very end. A missing one is refused here too.
    if (consent.challenge.size() != 43
        || request.queryValue(QStringLiteral("code_challenge_method")) != QStringLiteral("S256"))
        return redirect(consent,
            {{QStringLiteral("error"), QStringLiteral("invalid_request")},
                {QStringLiteral("error_description"),
                    QStringLiteral("PKCE with code_challenge_method S256 is required")}});
    consent.expiresAtMs = m_clock.nowMs() + kConsentMs;
    // The form carries just this id. The redirect URI, challenge and the rest stay in m_consents,
    // so the posted form cannot change them.
    const QString consentId = standin_page::randomToken();
    m_consents.insert(consentId, consent);

    // arg() with several arguments fills the markers in one pass. Chained single calls would also
    // replace a marker such as %2 inside the client id.
    const QString body
        = QStringLiteral("<p>%1 wants to sign you in with a development Google account.</p>"
                         "<form method=\"post\" action=\"/%2/decision\">%3%4%5"
                         "<button type=\"submit\" name=\"decision\" value=\"approve\">Allow</button>"
                         "<button type=\"submit\" name=\"decision\" value=\"deny\">Deny</button></form>")
              .arg(standin_page::escape(consent.clientId), routeSegment(),
                  standin_page::hiddenField(QStringLiteral("consent"), consentId),
                  standin_page::textField(
                      QStringLiteral("E-mail"), QStringLiteral("email"), QStringLiteral("dev.user@example.com")),
                  standin_page::textField(QStringLiteral("Name"), QStringLiteral("name"), QStringLiteral("Dev User")));
    return standin_page::html(200, QStringLiteral("Sign in with Google (development)"), body);
}

HttpServerResponse OAuthStandin::decide(const HttpServerRequest &request)
{
    const QHash<QString, QString> form = standin_page::formFields(request);
    const auto found = m_consents.constFind(form.value(QStringLiteral("consent")));
    if (found == m_consents.constEnd())
        return standin_page::html(
            410, QStringLiteral("Sign-in page expired"), QStringLiteral("<p>Start the sign-in again in Velstrom.</p>"));
    // Copied because erase() ends the iterator's validity. The entry goes before the answer is
    // looked at, so posting the form a second time gives the 410 page, whatever the first decision
    // was.
    const Consent consent = *found;
    m_consents.erase(found);
    const QString decision = form.value(QStringLiteral("decision"));
    // Whatever is not "approve" counts as a denial, a missing field included.
    if (decision != QStringLiteral("approve"))
        return redirect(consent, {{QStringLiteral("error"), QStringLiteral("access_denied")}});
    const QString email = form.value(QStringLiteral("email")).trimmed();
    // The consent is already used up here, so a mistyped address means starting the sign-in again
    // from the client.
    if (!plausibleEmail(email))
        return redirect(consent,
            {{QStringLiteral("error"), QStringLiteral("access_denied")},
                {QStringLiteral("error_description"), QStringLiteral("a valid e-mail is needed")}});
    const QString name = form.value(QStringLiteral("name")).trimmed().left(100);
    // The same e-mail always maps to the same Google subject.
    const QString subject = QStringLiteral("google-")
        + QString::fromLatin1(
            QCryptographicHash::hash(email.toLower().toUtf8(), QCryptographicHash::Sha256).toHex().left(21));
    Grant grant;
    // Takes the whole consent along, as token() compares the client, the redirect URI and the
    // challenge with the original request.
    grant.consent = consent;
    // The address is stored in lower case just as it is hashed, so spellings that differ in case
    // give one and the same identity.
    grant.identity = {{QStringLiteral("sub"), subject}, {QStringLiteral("email"), email.toLower()}};
    if (!name.isEmpty())
        grant.identity.insert(QStringLiteral("name"), name);
    grant.expiresAtMs = m_clock.nowMs() + kCodeMs;
    const QString code = standin_page::randomToken();
    m_codes.insert(code, grant);
    return redirect(consent, {{QStringLiteral("code"), code}});
}

HttpServerResponse OAuthStandin::token(const HttpServerRequest &request)
{
    const QHash<QString, QString> form = standin_page::formFields(request);
    // This check and the next come before the lookup, so a request with the wrong grant type, or
    // without a code, spends nothing.
    if (form.value(QStringLiteral("grant_type")) != QStringLiteral("authorization_code"))
        return tokenError(
            400, QStringLiteral("unsupported_grant_type"), QStringLiteral("only authorization_code is supported"));
    const QString code = form.value(QStringLiteral("code"));
    if (code.isEmpty())
        return tokenError(400, QStringLiteral("invalid_request"), QStringLiteral("code is missing"));
    // A code is spent by its first use, right or wrong.
    const auto found = m_codes.constFind(code);
    if (found == m_codes.constEnd())
        return tokenError(400, QStringLiteral("invalid_grant"), QStringLiteral("the code is unknown, used or expired"));
    // Copied before the erase, which ends the iterator's validity. With the entry gone before the
    // checks below, a wrong verifier cannot be followed by another guess at the same code.
    const Grant grant = *found;
    m_codes.erase(found);
    if (form.value(QStringLiteral("client_id")) != grant.consent.clientId)
        return tokenError(
            400, QStringLiteral("invalid_grant"), QStringLiteral("the code was issued to another client"));
    // Compared as text without normalising, so even an added trailing slash is a mismatch.
    if (form.value(QStringLiteral("redirect_uri")) != grant.consent.redirectUri)
        return tokenError(400, QStringLiteral("invalid_grant"),
            QStringLiteral("redirect_uri differs from the authorization request"));
    const QString verifier = form.value(QStringLiteral("code_verifier"));
    // Ties the exchange to whoever began the sign-in: the challenge travelled through the browser,
    // but the verifier is first shown here.
    if (!validVerifier(verifier) || challengeFor(verifier) != grant.consent.challenge)
        return tokenError(
            400, QStringLiteral("invalid_grant"), QStringLiteral("code_verifier does not match the code_challenge"));

    // The identity from decide() holds sub, email and, if one was entered, name; the claims about
    // the client are added to it.
    QJsonObject claims = grant.identity;
    claims.insert(QStringLiteral("aud"), grant.consent.clientId);
    claims.insert(QStringLiteral("azp"), grant.consent.clientId);
    claims.insert(QStringLiteral("email_verified"), true);
    // Echoed so the client can tell that the ID token belongs to its own request; left out when it
    // sent none.
    if (!grant.consent.nonce.isEmpty())
        claims.insert(QStringLiteral("nonce"), grant.consent.nonce);
    // The access token is random text that this method does not store. When the request named no
    // scope, the answer names the three that discovery() lists.
    HttpServerResponse response = HttpServerResponse::json(200,
        {{QStringLiteral("access_token"), standin_page::randomToken(32)},
            {QStringLiteral("token_type"), QStringLiteral("Bearer")},
            {QStringLiteral("expires_in"), kAccessTokenSeconds},
            {QStringLiteral("scope"),
                grant.consent.scope.isEmpty() ? QStringLiteral("openid email profile") : grant.consent.scope},
            {QStringLiteral("id_token"), QString::fromLatin1(m_tokens.mintOAuthIdToken(claims))}});
    response.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    return response;
}

} // namespace velstrom::devcloud
