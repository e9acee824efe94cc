/*
 * Sends requests to a development cloud and waits for each answer, so a test can read like a list
 * of steps. The sign-in, Firestore and JSON helpers build their addresses and headers and then
 * pass through send(), which puts the origin in front. Statuses are returned unjudged, so tests
 * can check refusals as well as successes. Bodies that do not parse come back as empty JSON
 * values, not as errors.
 */
#include "devcloud_test_api.h"

#include "fixtures/test_support.h"

#include <QJsonDocument>

namespace velstrom::testing {

DevCloudApi::DevCloudApi(QString origin)
    : m_http(&m_nam)
    , m_origin(std::move(origin))
{
}

HttpResponse DevCloudApi::send(
    const QByteArray &method, const QString &pathAndQuery, std::optional<QByteArray> body, HttpHeaders headers)
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(m_origin + pathAndQuery);
    request.headers = std::move(headers);
    request.body = std::move(body);
    // Bounds the wait, so a cloud that does not answer fails a test instead of hanging it.
    request.timeout = std::chrono::seconds(15);
    return runTask(m_http.send(request));
}

HttpResponse DevCloudApi::postJson(const QString &pathAndQuery, const QJsonObject &body, const QString &idToken)
{
    HttpHeaders headers {{"Content-Type", "application/json"}};
    // An empty token leaves the header out altogether, which is how tests make a call without
    // signing in.
    if (!idToken.isEmpty())
        headers.append({"Authorization", "Bearer " + idToken.toUtf8()});
    return send("POST", pathAndQuery, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

HttpResponse DevCloudApi::auth(const QString &op, const QJsonObject &body)
{
    // The slash decides the version: "accounts/mfaEnrollment:start" goes to v2, "accounts:signUp"
    // to v1.
    const QString version = op.startsWith(QStringLiteral("accounts/")) ? QStringLiteral("v2") : QStringLiteral("v1");
    return postJson(QStringLiteral("/identitytoolkit.googleapis.com/%1/%2?key=test-key").arg(version, op), body);
}

DevCloudApi::Account DevCloudApi::signUp(const QString &email, const QString &password)
{
    const HttpResponse response = auth(QStringLiteral("accounts:signUp"),
        {{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
            {QStringLiteral("returnSecureToken"), true}});
    const QJsonObject body = json(response);
    // A refused sign-up has none of these values, so the account comes back with empty strings.
    // Callers can test the uid or the token.
    return {body.value(QStringLiteral("localId")).toString(), body.value(QStringLiteral("email")).toString(),
        body.value(QStringLiteral("idToken")).toString(), body.value(QStringLiteral("refreshToken")).toString()};
}

QJsonObject DevCloudApi::createUser(const QString &email, const QString &password, const QString &totpSecret)
{
    QJsonObject body {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    if (!totpSecret.isEmpty())
        body.insert(QStringLiteral("totpSecret"), totpSecret);
    return json(postJson(QStringLiteral("/_dev/users"), body));
}

QString DevCloudApi::documentName(const QString &path)
{
    return QStringLiteral("projects/velstrom-dev/databases/(default)/documents/") + path;
}

HttpResponse DevCloudApi::firestore(
    const QByteArray &method, const QString &pathAndQuery, const QString &idToken, std::optional<QJsonObject> body)
{
    HttpHeaders headers {{"Content-Type", "application/json"}};
    if (!idToken.isEmpty())
        headers.append({"Authorization", "Bearer " + idToken.toUtf8()});
    std::optional<QByteArray> bytes;
    if (body)
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    // A custom method joins directly, as in "documents:commit", while a path needs a slash, as in
    // "documents/users/x". An empty path addresses the root without a trailing slash.
    const QString separator = pathAndQuery.startsWith(u':') || pathAndQuery.isEmpty() ? QString() : QStringLiteral("/");
    return send(method,
        QStringLiteral("/firestore.googleapis.com/v1/projects/velstrom-dev/databases/(default)/documents") + separator
            + pathAndQuery,
        bytes, headers);
}

QJsonObject DevCloudApi::json(const HttpResponse &response)
{
    return QJsonDocument::fromJson(response.body).object();
}

QJsonArray DevCloudApi::jsonArray(const HttpResponse &response)
{
    return QJsonDocument::fromJson(response.body).array();
}

QJsonObject DevCloudApi::tokenClaims(const QString &idToken)
{
    // A token is header, payload and signature joined by dots, so part 1 holds the claims. The
    // signature is not checked, and text without dots gives an empty object.
    const QByteArray payload = idToken.toLatin1().split('.').value(1);
    return QJsonDocument::fromJson(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding)).object();
}

} // namespace velstrom::testing
