/*
 * Sends requests to the agent, either to one base address or to several in turn. The public calls
 * pack their arguments into a Single; the plain ones pass it to single(), the "First" ones to
 * first(), which runs single() for each candidate base. Uploads take their own way through
 * multipart(), with the same base check and HTML rejection. Credentials are read for each request,
 * so a retry uses the current ones. HTTP error statuses are returned in the response and not
 * thrown.
 */
#include "agent/agent_api.h"

#include "agent/agent_credentials.h"
#include "core/errors/velstrom_error.h"
#include "core/velstrom_env.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace velstrom {

AgentApi::AgentApi(HttpClient *http, const VelstromEnv *env, AgentCredentials *credentials)
    : m_http(http)
    , m_env(env)
    , m_credentials(credentials)
{
}

QUrl AgentApi::uri(const QString &base, const QString &path)
{
    // "status" and "/status" give the same address. The base is used as it is, so it should not
    // end in a slash.
    const QString normalized = path.startsWith(u'/') ? path : u'/' + path;
    return QUrl(base + normalized);
}

QCoro::Task<HttpHeaders> AgentApi::headers(bool auth)
{
    HttpHeaders result = {
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"X-Velstrom-Client", "desktop"},
    };
    // Without a token or an agent id the header is left out and the request still goes out.
    if (auth && m_credentials) {
        const auto token = co_await m_credentials->agentToken();
        if (token && !token->isEmpty())
            result.append({QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()});
        const auto agentId = co_await m_credentials->activeAgentId();
        if (agentId && !agentId->isEmpty())
            result.append({QByteArrayLiteral("X-Velstrom-Agent-Id"), agentId->toUtf8()});
    }
    co_return result;
}

// Throws when a web page came back in place of an agent reply. Leading blanks are skipped, so
// "\n<!DOCTYPE html>" is caught by its first visible character. An empty body passes. Inside
// first() the exception moves the search on to the next base.
void AgentApi::rejectHtmlBody(const QByteArray &body)
{
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return;
    if (trimmed.startsWith('<') || trimmed.toLower().contains("<html"))
        throw VelstromError::fromCode(ErrorCodes::relayHtml, QString::fromUtf8(body));
}

// Decides whether another base may do better. Refused credentials and server errors qualify; a 404
// does not and is returned as the answer.
bool AgentApi::shouldTryNextBase(const HttpResponse &response)
{
    const int status = response.status;
    if (status == 401 || status == 403 || status >= 500)
        return true;
    if (status == 200) {
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (doc.isObject()) {
            const QJsonObject object = doc.object();
            // An object without "online" is accepted. If the key is there, only the JSON value
            // true will do, so {"online": false} moves on despite its status 200.
            return object.contains(QStringLiteral("online"))
                && object.value(QStringLiteral("online")) != QJsonValue(true);
        }
    }
    return false;
}

QCoro::Task<HttpResponse> AgentApi::single(Single request, std::optional<QString> base)
{
    const QString resolvedBase = base.value_or(m_env->effectiveRelayUrl());
    // Stays ahead of headers(), so the base is checked before a token is attached to anything.
    VelstromEnv::assertSecureAgentBase(resolvedBase);

    HttpRequest http;
    http.method = request.method;
    http.url = uri(resolvedBase, request.path);
    http.headers = co_await headers(request.auth);
    http.timeout = request.timeout;
    http.maxBodyBytes = request.maxBodyBytes;
    if (request.body) {
        const QJsonValue &body = *request.body;
        // Scalars are valid JSON texts too; wrap and unwrap to encode them.
        if (body.isObject())
            http.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        else if (body.isArray())
            http.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        else {
            const QByteArray wrapped = QJsonDocument(QJsonArray {body}).toJson(QJsonDocument::Compact);
            // The number 5 is encoded as "[5]"; cutting the first and last byte leaves "5".
            http.body = wrapped.mid(1, wrapped.size() - 2);
        }
    } else if (request.method == "POST") {
        http.body = QByteArray(); // a POST without a body still sends Content-Length: 0
    }

    const HttpResponse response = co_await m_http->send(http);
    rejectHtmlBody(response.body);
    co_return response;
}

// Tries the bases in order and returns the first reply that shouldTryNextBase() accepts. If none
// is accepted, the last deferred reply wins over any exception: a 503 from one base and a timeout
// from the next give the 503. Only when no base replied is the last exception rethrown.
QCoro::Task<HttpResponse> AgentApi::first(Single request)
{
    const QStringList candidates = m_env->agentBaseUrls();
    std::optional<HttpResponse> deferred;
    std::exception_ptr lastError;
    for (const QString &base : candidates) {
        try {
            HttpResponse response = co_await single(request, base);
            if (!shouldTryNextBase(response))
                co_return response;
            deferred = std::move(response);
        } catch (...) {
            // Catches everything single() throws, a rejected base or HTML page included, so one
            // bad candidate does not end the search.
            lastError = std::current_exception();
        }
    }
    if (deferred)
        co_return *deferred;
    if (lastError)
        std::rethrow_exception(lastError);
    // Reached only when the candidate list is empty; single() then falls back to the relay
    // address.
    co_return co_await single(request, std::nullopt);
}

QCoro::Task<HttpResponse> AgentApi::get(
    QString path, std::chrono::milliseconds timeout, bool auth, std::optional<QString> base)
{
    Single request {"GET", path, timeout, auth, std::nullopt};
    co_return co_await single(std::move(request), base);
}

QCoro::Task<HttpResponse> AgentApi::getFirst(QString path, std::chrono::milliseconds timeout, bool auth)
{
    Single request {"GET", path, timeout, auth, std::nullopt};
    co_return co_await first(std::move(request));
}

QCoro::Task<HttpResponse> AgentApi::getFile(
    QString path, std::chrono::milliseconds timeout, std::optional<QString> base)
{
    // The last value sets the body limit for files; the other calls keep the default of Single.
    Single request {"GET", path, timeout, true, std::nullopt, HttpClient::fileMaxBodyBytes};
    co_return co_await single(std::move(request), base);
}

QCoro::Task<HttpResponse> AgentApi::post(QString path, std::chrono::milliseconds timeout, bool auth,
    std::optional<QString> base, std::optional<QJsonValue> body)
{
    Single request {"POST", path, timeout, auth, body};
    co_return co_await single(std::move(request), base);
}

QCoro::Task<HttpResponse> AgentApi::postFirst(
    QString path, std::optional<QJsonValue> body, std::chrono::milliseconds timeout)
{
    // The same body can reach several bases, for example after a 500 or a timeout, so this suits
    // requests that bear repeating.
    Single request {"POST", path, timeout, true, body};
    co_return co_await first(std::move(request));
}

QCoro::Task<HttpResponse> AgentApi::deleteRequest(QString path, std::optional<QString> base)
{
    Single request {"DELETE", path, deleteTimeout, true, std::nullopt};
    co_return co_await single(std::move(request), base);
}

QCoro::Task<HttpResponse> AgentApi::deleteFirst(QString path)
{
    Single request {"DELETE", path, deleteTimeout, true, std::nullopt};
    co_return co_await first(std::move(request));
}

QCoro::Task<HttpResponse> AgentApi::sendMultipart(AgentMultipartRequest request)
{
    co_return co_await multipart(std::move(request), co_await headers(true));
}

QCoro::Task<HttpResponse> AgentApi::sendMultipartToAgent(AgentMultipartRequest request, QString agentId, QString token)
{
    // Asking without credentials keeps the active agent's token and id out, as the given agent's
    // take their place below. An empty token sends no Authorization header, but the id is sent
    // regardless.
    HttpHeaders extra = co_await headers(false);
    if (!token.isEmpty())
        extra.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    extra.append({QByteArrayLiteral("X-Velstrom-Agent-Id"), agentId.toUtf8()});
    co_return co_await multipart(std::move(request), std::move(extra));
}

QCoro::Task<HttpResponse> AgentApi::multipart(AgentMultipartRequest request, HttpHeaders headers)
{
    const QString base = request.base.value_or(m_env->effectiveRelayUrl());
    // Uploads carry a bearer token as well, so the same base policy applies.
    VelstromEnv::assertSecureAgentBase(base);
    // Built only after the base check, so a refused base leaves no body behind.
    QHttpMultiPart *body = request.build();
    const HttpResponse response
        = co_await m_http->sendMultipart(uri(base, request.path), std::move(headers), body, request.timeout);
    // A portal or proxy answering an upload is no more an agent than for any other call.
    rejectHtmlBody(response.body);
    co_return response;
}

} // namespace velstrom
