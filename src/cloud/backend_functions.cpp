/*
 * Makes one backend call and reports how it went in a FunctionResult. call() builds the request,
 * fetches the ID token if the call wants one, sends it through send() and parses the answer;
 * post() is a shorthand that ends in the same place. A NetworkError becomes transportError, so
 * callers check fields where they would otherwise catch.
 */
#include "cloud/backend_functions.h"

#include "cloud/id_token_source.h"
#include "core/velstrom_env.h"

#include <QJsonDocument>
#include <QLoggingCategory>

namespace velstrom {

Q_LOGGING_CATEGORY(lcFunctions, "velstrom.cloud.functions", QtWarningMsg)

bool FunctionResult::ok() const
{
    // The comparison is with a JSON boolean: "ok": 1 or "ok": "true" does not count.
    return called && transportError.isEmpty() && status == 200 && body.value(QStringLiteral("ok")) == QJsonValue(true);
}

QString FunctionResult::errorOr(const QString &fallback) const
{
    const QJsonValue error = body.value(QStringLiteral("error"));
    if (error.isString() && !error.toString().isEmpty())
        return error.toString();
    return fallback;
}

BackendFunctions::BackendFunctions(HttpClient *http, const VelstromEnv *env, IdTokenSource *tokens)
    : m_http(http)
    , m_env(env)
    , m_tokens(tokens)
{
}

QCoro::Task<FunctionResult> BackendFunctions::post(QString name, QJsonObject body, std::chrono::milliseconds timeout)
{
    // Built before the co_await: GCC 12 mishandles braced temporaries inside one.
    Call request {.name = name, .body = body, .timeout = timeout};
    co_return co_await call(std::move(request));
}

QCoro::Task<FunctionResult> BackendFunctions::call(Call call)
{
    FunctionResult result;

    HttpRequest request;
    request.url = m_env->apiFunction(call.name);
    if (!call.query.isEmpty())
        request.url.setQuery(call.query);
    request.timeout = call.timeout;

    std::optional<QString> token;
    if (call.auth == Auth::IdToken) {
        if (m_tokens)
            token = co_await m_tokens->idToken();
        // A missing token source counts as signed out as well, and called stays false.
        if (!token || token->isEmpty())
            co_return result; // signed out: the caller answers with its failure value
    }

    if (call.method == Method::Post) {
        request.method = "POST";
        request.body = QJsonDocument(call.body).toJson(QJsonDocument::Compact);
        request.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
    } else {
        request.method = "GET";
    }

    // Set before sending, so a timeout reads as called with a transport error and cannot be
    // mistaken for being signed out.
    result.called = true;
    try {
        HttpResponse response = co_await send(request, token);
        // A token that expired on the way: renew it once and ask again.
        if (response.status == 401 && token) {
            // Calls without a token skip this, and their 401 goes straight to the caller. The same
            // token again would only be refused again, so the first 401 then stands.
            const std::optional<QString> renewed = co_await m_tokens->refreshedIdToken();
            if (renewed && !renewed->isEmpty() && *renewed != *token)
                response = co_await send(request, renewed);
        }
        // Any HTTP status counts as an answer, including a second 401 after the renewal.
        result.status = response.status;
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        result.bodyIsObject = doc.isObject();
        result.body = doc.isObject() ? doc.object() : QJsonObject();
    } catch (const NetworkError &error) {
        qCDebug(lcFunctions) << call.name << "failed:" << error.message();
        // The status stays 0 here, even if the first attempt was answered with 401 and only the
        // repeat failed.
        result.transportError = error.message();
    }
    co_return result;
}

QCoro::Task<HttpResponse> BackendFunctions::send(HttpRequest request, std::optional<QString> token)
{
    // The request is a copy, so the caller's one gains no Authorization header and the repeat
    // carries just the renewed token.
    if (token)
        request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()});
    co_return co_await m_http->send(request);
}

} // namespace velstrom
