/*
 * Serves the Identity Toolkit account calls and the Secure Token refresh call for a development
 * cloud. Each request is checked, mapped to a UserRecord in the AccountStore and answered with
 * tokens from the TokenService. Most sign-in paths end in signInResult(), but an account with TOTP
 * takes two steps: signInWithPassword() hands out a pending credential and mfaFinalize() trades it
 * for tokens. Lookup, update and delete first resolve the caller through userFromIdToken().
 * Refusals go through error(), whose message carries the code that clients test for.
 */
#include "account_api.h"

#include "time_format.h"
#include "token_service.h"
#include "totp.h"

#include "core/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

namespace velstrom::devcloud {

namespace {
// The WEAK_PASSWORD text in signUp() spells out the 6, so change both together.
constexpr int kMinPasswordLength = 6;

// An empty body counts as {}, so an operation can report the field it misses instead of a JSON
// error. Valid JSON that is not an object, such as an array, sets ok to false. The read limit is 1
// << 20, or 1048576 bytes.
QJsonObject parseBody(const HttpServerRequest &request, bool *ok)
{
    const QByteArray raw = request.readBody(1 << 20);
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(raw.isEmpty() ? QByteArrayLiteral("{}") : raw, &parseError);
    *ok = parseError.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

QHash<QString, QString> parseForm(const QString &form)
{
    QHash<QString, QString> fields;
    const QUrlQuery query(form);
    // When a key occurs twice, the later value replaces the earlier one.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}
} // namespace

// The provider lambda registered here captures this, so the object must stay at the same address
// for as long as it handles requests.
AccountApi::AccountApi(AccountStore &accounts, TokenService &tokens, const Clock &clock)
    : m_accounts(accounts)
    , m_tokens(tokens)
    , m_clock(clock)
{
    registerIdpProvider(
        QStringLiteral("google.com"), [this](const QHash<QString, QString> &postBody) -> std::optional<IdpIdentity> {
            const auto claims = m_tokens.verifyOAuthIdToken(postBody.value(QStringLiteral("id_token")).toUtf8());
            // Returning nothing makes signInWithIdp() answer INVALID_IDP_RESPONSE.
            if (!claims)
                return std::nullopt;
            IdpIdentity identity;
            // The subject claim is the key under which signInWithIdp() finds the account again, so
            // a changed e-mail does not break the link.
            identity.federatedId = claims->value(QStringLiteral("sub")).toString();
            identity.email = claims->value(QStringLiteral("email")).toString();
            identity.emailVerified = claims->value(QStringLiteral("email_verified")).toBool(!identity.email.isEmpty());
            identity.displayName = claims->value(QStringLiteral("name")).toString();
            identity.photoUrl = claims->value(QStringLiteral("picture")).toString();
            // All claims are kept because signInWithIdp() returns them as rawUserInfo.
            identity.rawUserInfo = *claims;
            return identity;
        });
}

// Registering the same id again replaces the earlier verifier. The id must equal the providerId
// that clients send in the postBody.
void AccountApi::registerIdpProvider(const QString &providerId, IdpVerifier verifier)
{
    m_idpVerifiers.insert(providerId, std::move(verifier));
}

// The message appears twice, at the top and inside the errors list, and the HTTP status is
// repeated as the code. Where a message contains " : ", the part before it is the code and the
// rest is explanation.
HttpServerResponse AccountApi::error(const QString &message, int status)
{
    const QJsonObject inner {{QStringLiteral("message"), message}, {QStringLiteral("domain"), QStringLiteral("global")},
        {QStringLiteral("reason"), QStringLiteral("invalid")}};
    return HttpServerResponse::json(status,
        {{QStringLiteral("error"),
            QJsonObject {{QStringLiteral("code"), status}, {QStringLiteral("message"), message},
                {QStringLiteral("errors"), QJsonArray {inner}}}}});
}

bool AccountApi::validEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

// The checks run in a fixed order: method, key, body, then operation. A broken body sent to an
// unknown operation is therefore reported as a JSON error, not as NOT_FOUND.
HttpServerResponse AccountApi::handleIdentityToolkit(const QStringList &segments, const HttpServerRequest &request)
{
    if (request.method != "POST")
        return error(QStringLiteral("INVALID_HTTP_METHOD"), 404);
    // The key only has to be present; its value is not compared with anything here.
    if (request.queryValue(QStringLiteral("key")).isEmpty())
        return error(QStringLiteral("API key not valid. Please pass a valid API key."));
    bool ok = false;
    const QJsonObject body = parseBody(request, &ok);
    if (!ok)
        return error(QStringLiteral("INVALID_JSON_PAYLOAD : Invalid JSON payload received."));
    // value(0) gives an empty string for an empty path, which then ends in NOT_FOUND.
    const QString version = segments.value(0);
    // Joins what follows the version, so v2/accounts/mfaSignIn:finalize gives
    // "accounts/mfaSignIn:finalize" and v1/accounts:signUp gives "accounts:signUp".
    const QString op = segments.mid(1).join(u'/');
    // The one v2 operation; it has to be tested before the version check below turns v2 away.
    if (version == QStringLiteral("v2") && op == QStringLiteral("accounts/mfaSignIn:finalize"))
        return mfaFinalize(body);
    if (version != QStringLiteral("v1"))
        return error(QStringLiteral("NOT_FOUND"), 404);
    if (op == QStringLiteral("accounts:signUp"))
        return signUp(body);
    if (op == QStringLiteral("accounts:signInWithPassword"))
        return signInWithPassword(body);
    if (op == QStringLiteral("accounts:signInWithCustomToken"))
        return signInWithCustomToken(body);
    if (op == QStringLiteral("accounts:signInWithIdp"))
        return signInWithIdp(body);
    if (op == QStringLiteral("accounts:lookup"))
        return lookup(body);
    if (op == QStringLiteral("accounts:update"))
        return update(body);
    if (op == QStringLiteral("accounts:delete"))
        return deleteAccount(body);
    return error(QStringLiteral("NOT_FOUND"), 404);
}

// Records the login and issues a refresh token as well as building the answer, so call it only
// once every check has passed, the disabled one included. The provider string goes into the ID
// token. Callers that need another kind overwrite the one set here.
QJsonObject AccountApi::signInResult(const UserRecord &user, const QString &provider)
{
    m_accounts.setLastLogin(user.uid, m_clock.nowMs());
    QJsonObject result {{QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyPasswordResponse")},
        {QStringLiteral("localId"), user.uid}, {QStringLiteral("email"), user.email},
        {QStringLiteral("displayName"), user.displayName},
        {QStringLiteral("idToken"), QString::fromLatin1(m_tokens.mintIdToken(user, provider))},
        {QStringLiteral("refreshToken"), QString::fromLatin1(m_tokens.issueRefreshToken(user.uid))},
        {QStringLiteral("expiresIn"), QString::number(m_tokens.lifetimeSeconds())}};
    if (!user.photoUrl.isEmpty())
        result.insert(QStringLiteral("photoUrl"), user.photoUrl);
    return result;
}

HttpServerResponse AccountApi::signUp(const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    const QString password = body.value(QStringLiteral("password")).toString();
    UserRecord user;
    user.uid = AccountStore::newUid();
    user.createdAtMs = m_clock.nowMs();
    // validSince is in seconds while createdAtMs is in milliseconds: 1700000000123 becomes
    // 1700000000.
    user.validSince = user.createdAtMs / 1000;
    user.displayName = body.value(QStringLiteral("displayName")).toString();
    // Both fields must be empty for an anonymous account. A password alone falls through to
    // MISSING_EMAIL, and an e-mail alone to MISSING_PASSWORD.
    if (email.isEmpty() && password.isEmpty()) {
        // Anonymous sign-up, as production does for an empty request.
        if (!m_accounts.create(user, {}))
            return error(QStringLiteral("INTERNAL_ERROR"), 500);
        // Reads the record back so that the tokens are built from what the store holds. The
        // dereference relies on create() having just succeeded.
        QJsonObject result = signInResult(*m_accounts.byUid(user.uid), QStringLiteral("anonymous"));
        result.insert(QStringLiteral("kind"), QStringLiteral("identitytoolkit#SignupNewUserResponse"));
        return HttpServerResponse::json(200, result);
    }
    if (email.isEmpty())
        return error(QStringLiteral("MISSING_EMAIL"));
    if (!validEmail(email))
        return error(QStringLiteral("INVALID_EMAIL"));
    if (password.isEmpty())
        return error(QStringLiteral("MISSING_PASSWORD"));
    if (password.size() < kMinPasswordLength)
        return error(QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
    if (m_accounts.byEmail(email))
        return error(QStringLiteral("EMAIL_EXISTS"));
    user.email = AccountStore::normalizeEmail(email);
    // The store can still refuse after the check above, and the client gets the same EMAIL_EXISTS
    // answer.
    if (!m_accounts.create(user, password))
        return error(QStringLiteral("EMAIL_EXISTS"));
    QJsonObject result = signInResult(*m_accounts.byUid(user.uid), QStringLiteral("password"));
    result.insert(QStringLiteral("kind"), QStringLiteral("identitytoolkit#SignupNewUserResponse"));
    return HttpServerResponse::json(200, result);
}

// The order of the checks decides what a caller can learn: first the account, then the password,
// then whether it is disabled, and last whether a second factor is needed.
HttpServerResponse AccountApi::signInWithPassword(const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    const QString password = body.value(QStringLiteral("password")).toString();
    if (email.isEmpty())
        return error(QStringLiteral("INVALID_EMAIL"));
    if (!validEmail(email))
        return error(QStringLiteral("INVALID_EMAIL"));
    if (password.isEmpty())
        return error(QStringLiteral("MISSING_PASSWORD"));
    // With m_enumerationProtection on, an unknown e-mail and a wrong password give the same
    // message, so the answer does not reveal which accounts exist. With it off, the two cases have
    // separate codes.
    const auto user = m_accounts.byEmail(email);
    if (!user)
        return error(
            m_enumerationProtection ? QStringLiteral("INVALID_LOGIN_CREDENTIALS") : QStringLiteral("EMAIL_NOT_FOUND"));
    if (!m_accounts.checkPassword(user->uid, password))
        return error(
            m_enumerationProtection ? QStringLiteral("INVALID_LOGIN_CREDENTIALS") : QStringLiteral("INVALID_PASSWORD"));
    // Comes after the password check, so only a caller who knows the password is told that the
    // account is disabled.
    if (user->disabled)
        return error(QStringLiteral("USER_DISABLED"));
    // With TOTP enrolled this step returns no ID or refresh token and records no login; the client
    // must go on to mfaFinalize() with the pending credential and the enrollment id.
    if (user->hasTotp()) {
        const QJsonObject enrollment {{QStringLiteral("mfaEnrollmentId"), user->mfaEnrollmentId},
            {QStringLiteral("displayName"), user->mfaDisplayName},
            {QStringLiteral("enrolledAt"), formatRfc3339Micros(user->mfaEnrolledAtMs * 1000, 0)},
            {QStringLiteral("totpInfo"), QJsonObject {}}};
        return HttpServerResponse::json(200,
            {{QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyPasswordResponse")},
                {QStringLiteral("localId"), user->uid}, {QStringLiteral("email"), user->email},
                {QStringLiteral("displayName"), user->displayName}, {QStringLiteral("registered"), true},
                {QStringLiteral("mfaPendingCredential"),
                    QString::fromLatin1(m_tokens.issueMfaPendingCredential(user->uid))},
                {QStringLiteral("mfaInfo"), QJsonArray {enrollment}}});
    }
    QJsonObject result = signInResult(*user, QStringLiteral("password"));
    result.insert(QStringLiteral("registered"), true);
    return HttpServerResponse::json(200, result);
}

// The second step of a password sign-in: the pending credential tells which user passed the first
// step, and the TOTP code completes it.
HttpServerResponse AccountApi::mfaFinalize(const QJsonObject &body)
{
    const QByteArray credential = body.value(QStringLiteral("mfaPendingCredential")).toString().toUtf8();
    if (credential.isEmpty())
        return error(QStringLiteral("MISSING_MFA_PENDING_CREDENTIAL"));
    // Only peeks, because a failed check further down must leave the credential usable.
    const auto pendingUid = m_tokens.peekMfaPendingCredential(credential);
    if (!pendingUid)
        return error(QStringLiteral("INVALID_MFA_PENDING_CREDENTIAL"));
    const auto user = m_accounts.byUid(*pendingUid);
    // The account may have been deleted or changed since the first step, so both the user and the
    // enrollment are checked again.
    if (!user || !user->hasTotp() || body.value(QStringLiteral("mfaEnrollmentId")).toString() != user->mfaEnrollmentId)
        return error(QStringLiteral("MFA_ENROLLMENT_NOT_FOUND"));
    const QString code = body.value(QStringLiteral("totpVerificationInfo"))
                             .toObject()
                             .value(QStringLiteral("verificationCode"))
                             .toString();
    if (code.isEmpty())
        return error(QStringLiteral("MISSING_CODE"));
    // The secret is stored as Base32 text and has to be decoded to raw key bytes. A secret that
    // does not decode gives the same INVALID_CODE answer as a wrong code.
    const auto key = totp::decodeBase32(user->totpSecret);
    // A wrong code keeps the pending credential, so the user can retry.
    if (!key || !totp::verify(*key, code, m_clock.nowMs() / 1000))
        return error(QStringLiteral("INVALID_CODE : The verification code is invalid."));
    if (user->disabled)
        return error(QStringLiteral("USER_DISABLED"));
    // Used up only after the last check has passed, so that one credential leads to one sign-in.
    m_tokens.consumeMfaPendingCredential(credential);
    // signInResult() is not used here because this answer holds just the two tokens, so the login
    // time has to be recorded separately.
    m_accounts.setLastLogin(user->uid, m_clock.nowMs());
    return HttpServerResponse::json(200,
        {{QStringLiteral("idToken"), QString::fromLatin1(m_tokens.mintIdToken(*user, QStringLiteral("password")))},
            {QStringLiteral("refreshToken"), QString::fromLatin1(m_tokens.issueRefreshToken(user->uid))}});
}

HttpServerResponse AccountApi::signInWithCustomToken(const QJsonObject &body)
{
    const QByteArray token = body.value(QStringLiteral("token")).toString().toUtf8();
    if (token.isEmpty())
        return error(QStringLiteral("MISSING_CUSTOM_TOKEN"));
    const auto uid = m_tokens.verifyCustomToken(token);
    if (!uid)
        return error(QStringLiteral(
            "INVALID_CUSTOM_TOKEN : The custom token format is incorrect. Please check the documentation."));
    auto user = m_accounts.byUid(*uid);
    bool isNew = false;
    // The first use of a custom token creates the account under the uid named in the token,
    // without an e-mail or a password.
    if (!user) {
        UserRecord created;
        created.uid = *uid;
        created.createdAtMs = m_clock.nowMs();
        created.validSince = created.createdAtMs / 1000;
        // handleSecureToken() reads this flag later, so refreshed ID tokens keep the "custom"
        // provider.
        created.customAuth = true;
        if (!m_accounts.create(created, {}))
            return error(QStringLiteral("INTERNAL_ERROR"), 500);
        // The disabled check and the tokens below need the stored record, so it is fetched again
        // after creation.
        user = m_accounts.byUid(*uid);
        isNew = true;
    }
    if (user->disabled)
        return error(QStringLiteral("USER_DISABLED"));
    // signInResult() does the work, but this answer has fewer fields, so only the needed ones are
    // copied out.
    const QJsonObject full = signInResult(*user, QStringLiteral("custom"));
    return HttpServerResponse::json(200,
        {{QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyCustomTokenResponse")},
            {QStringLiteral("idToken"), full.value(QStringLiteral("idToken"))},
            {QStringLiteral("refreshToken"), full.value(QStringLiteral("refreshToken"))},
            {QStringLiteral("expiresIn"), full.value(QStringLiteral("expiresIn"))},
            {QStringLiteral("isNewUser"), isNew}});
}

HttpServerResponse AccountApi::signInWithIdp(const QJsonObject &body)
{
    // Only the presence of requestUri is checked; nothing below uses its value.
    if (body.value(QStringLiteral("requestUri")).toString().isEmpty())
        return error(QStringLiteral("MISSING_REQUEST_URI"));
    // postBody is a form-encoded string inside the JSON body, for example
    // "id_token=...&providerId=google.com".
    const QHash<QString, QString> postBody = parseForm(body.value(QStringLiteral("postBody")).toString());
    const QString providerId = postBody.value(QStringLiteral("providerId"));
    const auto verifier = m_idpVerifiers.constFind(providerId);
    if (verifier == m_idpVerifiers.constEnd())
        return error(QStringLiteral("INVALID_IDP_RESPONSE : Unsupported provider"));
    const auto identity = (*verifier)(postBody);
    if (!identity)
        return error(
            QStringLiteral("INVALID_IDP_RESPONSE : The supplied auth credential is malformed or has expired."));

    bool isNew = false;
    // Looks for an existing link first. The e-mail matters only when this provider identity has
    // not been seen before.
    auto uid = m_accounts.uidForProvider(providerId, identity->federatedId);
    if (!uid) {
        // A first provider sign-in with an e-mail already used by a password
        // account links to that account only when the provider verified it.
        if (!identity->email.isEmpty()) {
            if (const auto existing = m_accounts.byEmail(identity->email)) {
                if (!identity->emailVerified)
                    return error(QStringLiteral("EMAIL_EXISTS"));
                uid = existing->uid;
            }
        }
        // Still unset when no account shares the e-mail, so a new one is made from the provider's
        // profile. isNew stays false when the identity was linked to an existing account.
        if (!uid) {
            UserRecord created;
            created.uid = AccountStore::newUid();
            created.email = identity->email;
            created.emailVerified = identity->emailVerified;
            created.displayName = identity->displayName;
            created.photoUrl = identity->photoUrl;
            created.createdAtMs = m_clock.nowMs();
            created.validSince = created.createdAtMs / 1000;
            if (!m_accounts.create(created, {}))
                return error(QStringLiteral("INTERNAL_ERROR"), 500);
            uid = created.uid;
            isNew = true;
        }
        // Runs for new and for matched accounts alike, so that the next sign-in finds the uid by
        // the federated id and skips this whole block.
        m_accounts.linkProvider(
            *uid, {providerId, identity->federatedId, identity->email, identity->displayName, identity->photoUrl});
    }
    // Read after linking, so the record used for the tokens already includes the new provider.
    const auto user = m_accounts.byUid(*uid);
    if (!user)
        return error(QStringLiteral("USER_NOT_FOUND"));
    if (user->disabled)
        return error(QStringLiteral("USER_DISABLED"));
    QJsonObject result = signInResult(*user, providerId);
    // Replaces the password kind that signInResult() sets and adds the fields specific to provider
    // sign-in.
    result.insert(QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyAssertionResponse"));
    result.insert(QStringLiteral("providerId"), providerId);
    result.insert(QStringLiteral("federatedId"), identity->federatedId);
    result.insert(QStringLiteral("emailVerified"), identity->emailVerified);
    result.insert(QStringLiteral("fullName"), identity->displayName);
    result.insert(QStringLiteral("isNewUser"), isNew);
    // rawUserInfo is JSON text inside a string, not a nested object, so clients have to parse it a
    // second time.
    result.insert(QStringLiteral("rawUserInfo"),
        QString::fromUtf8(QJsonDocument(identity->rawUserInfo).toJson(QJsonDocument::Compact)));
    // The provider's token is sent back only on request, and only when the client supplied one.
    if (body.value(QStringLiteral("returnIdpCredential")).toBool() && postBody.contains(QStringLiteral("id_token")))
        result.insert(QStringLiteral("oauthIdToken"), postBody.value(QStringLiteral("id_token")));
    return HttpServerResponse::json(200, result);
}

// Returns the error to send, or nothing on success. *user is filled only on success, so callers
// must return the failure before they touch it.
std::optional<HttpServerResponse> AccountApi::userFromIdToken(const QJsonObject &body, UserRecord *user) const
{
    const QByteArray token = body.value(QStringLiteral("idToken")).toString().toUtf8();
    if (token.isEmpty())
        return error(QStringLiteral("MISSING_ID_TOKEN"));
    // Verification also reports unknown and disabled users. The lookup after the switch depends on
    // that: it dereferences the record without a check of its own.
    const TokenService::Verified verified = m_tokens.verifyIdToken(token);
    switch (verified.failure) {
    case TokenService::Failure::None:
        break;
    case TokenService::Failure::Expired:
        return error(QStringLiteral("TOKEN_EXPIRED"));
    case TokenService::Failure::UserNotFound:
        return error(QStringLiteral("USER_NOT_FOUND"));
    case TokenService::Failure::UserDisabled:
        return error(QStringLiteral("USER_DISABLED"));
    // An empty token was answered above with MISSING_ID_TOKEN, so both remaining cases share one
    // message.
    case TokenService::Failure::Missing:
    case TokenService::Failure::Invalid:
        return error(QStringLiteral("INVALID_ID_TOKEN"));
    }
    *user = *m_accounts.byUid(verified.uid);
    return std::nullopt;
}

// Builds the user object for lookup(); update() takes just the provider list from it.
QJsonObject AccountApi::userInfo(const UserRecord &user) const
{
    QJsonArray providers;
    // A password counts as a provider of its own, with the e-mail as its federated id. An
    // anonymous account therefore ends up with an empty list.
    if (user.hasPassword) {
        providers.append(QJsonObject {{QStringLiteral("providerId"), QStringLiteral("password")},
            {QStringLiteral("federatedId"), user.email}, {QStringLiteral("email"), user.email},
            {QStringLiteral("rawId"), user.email}, {QStringLiteral("displayName"), user.displayName},
            {QStringLiteral("photoUrl"), user.photoUrl}});
    }
    for (const ProviderLink &link : user.providers) {
        providers.append(QJsonObject {{QStringLiteral("providerId"), link.providerId},
            {QStringLiteral("federatedId"), link.federatedId}, {QStringLiteral("rawId"), link.federatedId},
            {QStringLiteral("email"), link.email}, {QStringLiteral("displayName"), link.displayName},
            {QStringLiteral("photoUrl"), link.photoUrl}});
    }
    // The times are sent as decimal strings. validSince is in seconds, while createdAt and
    // lastLoginAt are in milliseconds.
    QJsonObject info {{QStringLiteral("localId"), user.uid}, {QStringLiteral("emailVerified"), user.emailVerified},
        {QStringLiteral("providerUserInfo"), providers},
        {QStringLiteral("validSince"), QString::number(user.validSince)}, {QStringLiteral("disabled"), user.disabled},
        {QStringLiteral("createdAt"), QString::number(user.createdAtMs)},
        {QStringLiteral("lastLoginAt"), QString::number(user.lastLoginAtMs)}};
    // Empty profile fields are left out instead of being sent as empty strings.
    if (!user.email.isEmpty())
        info.insert(QStringLiteral("email"), user.email);
    if (!user.displayName.isEmpty())
        info.insert(QStringLiteral("displayName"), user.displayName);
    if (!user.photoUrl.isEmpty())
        info.insert(QStringLiteral("photoUrl"), user.photoUrl);
    if (user.hasPassword) {
        // Production redacts the hash; ours never leaves the table either.
        info.insert(QStringLiteral("passwordHash"), QStringLiteral("UkVEQUNURUQ="));
        // Unlike the times above, this one is a JSON number. A double holds present-day
        // millisecond values exactly.
        info.insert(QStringLiteral("passwordUpdatedAt"), static_cast<double>(user.passwordUpdatedAtMs));
    }
    if (user.customAuth)
        info.insert(QStringLiteral("customAuth"), true);
    // Describes the enrollment but leaves out the TOTP secret.
    if (user.hasTotp()) {
        info.insert(QStringLiteral("mfaInfo"),
            QJsonArray {QJsonObject {{QStringLiteral("mfaEnrollmentId"), user.mfaEnrollmentId},
                {QStringLiteral("displayName"), user.mfaDisplayName},
                {QStringLiteral("enrolledAt"), formatRfc3339Micros(user.mfaEnrolledAtMs * 1000, 0)},
                {QStringLiteral("totpInfo"), QJsonObject {}}}});
    }
    return info;
}

HttpServerResponse AccountApi::lookup(const QJsonObject &body)
{
    UserRecord user;
    // The user comes from the token alone, so a caller can look up only its own account.
    if (auto failure = userFromIdToken(body, &user))
        return *failure;
    return HttpServerResponse::json(200,
        {{QStringLiteral("kind"), QStringLiteral("identitytoolkit#GetAccountInfoResponse")},
            {QStringLiteral("users"), QJsonArray {userInfo(user)}}});
}

HttpServerResponse AccountApi::update(const QJsonObject &body)
{
    UserRecord user;
    if (auto failure = userFromIdToken(body, &user))
        return *failure;
    // The mere presence of either key is refused, whatever its value, and before anything is
    // changed.
    if (body.contains(QStringLiteral("password")) || body.contains(QStringLiteral("email")))
        return error(QStringLiteral("OPERATION_NOT_ALLOWED : The development cloud changes profile fields only."));
    // An unset optional means "leave as it is", while an empty string clears the field. Plain
    // strings could not tell the two apart.
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    if (body.contains(QStringLiteral("displayName")))
        displayName = body.value(QStringLiteral("displayName")).toString();
    if (body.contains(QStringLiteral("photoUrl")))
        photoUrl = body.value(QStringLiteral("photoUrl")).toString();
    // Runs after the new values are read, so deletion wins: a request with displayName "Ann" and
    // DISPLAY_NAME in the list clears the name. An unknown attribute returns before the store is
    // touched, so no request is half applied.
    for (const QJsonValue &attribute : body.value(QStringLiteral("deleteAttribute")).toArray()) {
        if (attribute.toString() == QStringLiteral("DISPLAY_NAME"))
            displayName = QString();
        else if (attribute.toString() == QStringLiteral("PHOTO_URL"))
            photoUrl = QString();
        else
            return error(QStringLiteral("INVALID_REQ_TYPE : Unsupported deleteAttribute"));
    }
    if (!m_accounts.updateProfile(user.uid, displayName, photoUrl))
        return error(QStringLiteral("INTERNAL_ERROR"), 500);
    // Read back so that the answer and any new tokens carry the changed profile.
    const UserRecord updated = *m_accounts.byUid(user.uid);
    QJsonObject result {{QStringLiteral("kind"), QStringLiteral("identitytoolkit#SetAccountInfoResponse")},
        {QStringLiteral("localId"), updated.uid}, {QStringLiteral("email"), updated.email},
        {QStringLiteral("displayName"), updated.displayName}, {QStringLiteral("photoUrl"), updated.photoUrl},
        {QStringLiteral("providerUserInfo"), userInfo(updated).value(QStringLiteral("providerUserInfo"))},
        {QStringLiteral("emailVerified"), updated.emailVerified}};
    // Fresh tokens come only on request. Otherwise the client keeps its earlier ID token, which
    // was minted before this change.
    if (body.value(QStringLiteral("returnSecureToken")).toBool()) {
        result.insert(
            QStringLiteral("idToken"), QString::fromLatin1(m_tokens.mintIdToken(updated, QStringLiteral("password"))));
        result.insert(QStringLiteral("refreshToken"), QString::fromLatin1(m_tokens.issueRefreshToken(updated.uid)));
        result.insert(QStringLiteral("expiresIn"), QString::number(m_tokens.lifetimeSeconds()));
    }
    return HttpServerResponse::json(200, result);
}

// The ID token both proves who is calling and names the account to remove.
HttpServerResponse AccountApi::deleteAccount(const QJsonObject &body)
{
    UserRecord user;
    if (auto failure = userFromIdToken(body, &user))
        return *failure;
    if (!m_accounts.remove(user.uid))
        return error(QStringLiteral("INTERNAL_ERROR"), 500);
    return HttpServerResponse::json(
        200, {{QStringLiteral("kind"), QStringLiteral("identitytoolkit#DeleteAccountResponse")}});
}

// Trades a refresh token for a new ID token. The field names are in snake case here, unlike the
// camel case of signInResult().
HttpServerResponse AccountApi::handleSecureToken(const QStringList &segments, const HttpServerRequest &request)
{
    if (segments != QStringList {QStringLiteral("v1"), QStringLiteral("token")} || request.method != "POST")
        return error(QStringLiteral("NOT_FOUND"), 404);
    if (request.queryValue(QStringLiteral("key")).isEmpty())
        return error(QStringLiteral("API key not valid. Please pass a valid API key."));
    const QByteArray raw = request.readBody(1 << 20);
    QHash<QString, QString> fields;
    // Comparing only the start accepts a header with a charset after the type. Any other content
    // type is read as a form.
    if (request.header("Content-Type").toLower().startsWith("application/json")) {
        const QJsonObject body = QJsonDocument::fromJson(raw).object();
        // A value that is not a string becomes empty and is then reported as missing.
        for (auto it = body.begin(); it != body.end(); ++it)
            fields.insert(it.key(), it.value().toString());
    } else {
        fields = parseForm(QString::fromUtf8(raw));
    }
    const QString grantType = fields.value(QStringLiteral("grant_type"));
    if (grantType.isEmpty())
        return error(QStringLiteral("MISSING_GRANT_TYPE"));
    if (grantType != QStringLiteral("refresh_token"))
        return error(QStringLiteral("INVALID_GRANT_TYPE"));
    const QByteArray refreshToken = fields.value(QStringLiteral("refresh_token")).toUtf8();
    if (refreshToken.isEmpty())
        return error(QStringLiteral("MISSING_REFRESH_TOKEN"));
    // The refresh token yields only a uid, so the account is loaded and checked again; one
    // disabled after sign-in gets no further ID tokens.
    const auto uid = m_tokens.uidForRefreshToken(refreshToken);
    if (!uid)
        return error(QStringLiteral("INVALID_REFRESH_TOKEN"));
    const auto user = m_accounts.byUid(*uid);
    if (!user)
        return error(QStringLiteral("USER_NOT_FOUND"));
    if (user->disabled)
        return error(QStringLiteral("USER_DISABLED"));
    // The lookup does not tell how the user first signed in, so the provider is derived from the
    // account: custom, then password, then the first linked provider, else anonymous. An account
    // with both a password and google.com gets "password".
    const QString provider = user->customAuth ? QStringLiteral("custom")
        : user->hasPassword                   ? QStringLiteral("password")
        : !user->providers.isEmpty()          ? user->providers.first().providerId
                                              : QStringLiteral("anonymous");
    const QString idToken = QString::fromLatin1(m_tokens.mintIdToken(*user, provider));
    // The same ID token is sent as access_token and id_token, and the refresh token goes back
    // unchanged, so the client can go on using it.
    return HttpServerResponse::json(200,
        {{QStringLiteral("access_token"), idToken},
            {QStringLiteral("expires_in"), QString::number(m_tokens.lifetimeSeconds())},
            {QStringLiteral("token_type"), QStringLiteral("Bearer")},
            {QStringLiteral("refresh_token"), QString::fromUtf8(refreshToken)}, {QStringLiteral("id_token"), idToken},
            {QStringLiteral("user_id"), user->uid}, {QStringLiteral("project_id"), m_tokens.projectId()}});
}

} // namespace velstrom::devcloud
