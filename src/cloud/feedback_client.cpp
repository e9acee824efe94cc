/*
 * Sends one JSON record as a POST to a table endpoint and reports how the server took it. insert()
 * gets its address from tableUrl(), signs the request with the key held since construction, and
 * reads error details out of the body only when the status is outside 2xx.
 */
#include "cloud/feedback_client.h"

#include "core/http_client.h"

#include <QJsonDocument>

namespace velstrom {

FeedbackClient::FeedbackClient(HttpClient *http, QUrl baseUrl, QString anonKey)
    : m_http(http)
    , m_baseUrl(std::move(baseUrl))
    , m_anonKey(std::move(anonKey))
{
}

QUrl FeedbackClient::tableUrl() const
{
    QString base = m_baseUrl.toString(QUrl::FullyEncoded);
    // Without this a base ending in a slash would give "//rest/v1/feedback".
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/rest/v1/feedback"), QUrl::StrictMode);
}

QCoro::Task<FeedbackInsertResult> FeedbackClient::insert(
    QJsonObject record, std::optional<std::chrono::milliseconds> timeout)
{
    HttpRequest request;
    request.method = "POST";
    request.url = tableUrl();
    request.timeout = timeout;
    const QByteArray key = m_anonKey.toUtf8();
    request.headers = {
        {QByteArrayLiteral("apikey"), key},
        {QByteArrayLiteral("Authorization"), "Bearer " + key},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("Prefer"), QByteArrayLiteral("return=minimal")},
    };
    request.body = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await m_http->send(request);

    FeedbackInsertResult result;
    result.status = response.status;
    if (!result.ok()) {
        // A body that is not a JSON object reads as an empty one, leaving both strings empty and
        // the status as the only clue.
        const QJsonObject error = QJsonDocument::fromJson(response.body).object();
        result.errorCode = error.value(QStringLiteral("code")).toString();
        result.message = error.value(QStringLiteral("message")).toString();
    }
    co_return result;
}

} // namespace velstrom
