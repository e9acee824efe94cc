#pragma once

#include "agent/agent_multipart_request.h"
#include "core/http_client.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace velstrom {

class AgentCredentials;
class VelstromEnv;

using namespace std::chrono_literals;

// Every request to a PC agent: standard headers and credentials, a bound on
// the whole exchange, no insecure bases, no HTML answers, and in the "first"
// variants the walk over the base candidates (local agent, then relay or LAN).
// Statuses are answers, not errors: callers inspect them.
class AgentApi {
public:
    AgentApi(HttpClient *http, const VelstromEnv *env, AgentCredentials *credentials);

    static QUrl uri(const QString &base, const QString &path);
    QCoro::Task<HttpHeaders> headers(bool auth);

    QCoro::Task<HttpResponse> get(
        QString path, std::chrono::milliseconds timeout, bool auth = true, std::optional<QString> base = std::nullopt);
    QCoro::Task<HttpResponse> getFirst(QString path, std::chrono::milliseconds timeout, bool auth = true);
    // A GET whose answer is a file (a photo, a frame): bounded by the file
    // limit instead of the one for API answers.
    QCoro::Task<HttpResponse> getFile(
        QString path, std::chrono::milliseconds timeout, std::optional<QString> base = std::nullopt);

    QCoro::Task<HttpResponse> post(QString path, std::chrono::milliseconds timeout, bool auth = true,
        std::optional<QString> base = std::nullopt, std::optional<QJsonValue> body = std::nullopt);
    QCoro::Task<HttpResponse> postFirst(
        QString path, std::optional<QJsonValue> body = std::nullopt, std::chrono::milliseconds timeout = 15s);

    QCoro::Task<HttpResponse> deleteRequest(QString path, std::optional<QString> base = std::nullopt);
    QCoro::Task<HttpResponse> deleteFirst(QString path);

    // Uploads with this PC's credentials.
    QCoro::Task<HttpResponse> sendMultipart(AgentMultipartRequest request);
    // Uploads to another PC with that PC's own id and token.
    QCoro::Task<HttpResponse> sendMultipartToAgent(AgentMultipartRequest request, QString agentId, QString token);

    // Whether an answer should send a candidate walk on to the next base.
    static bool shouldTryNextBase(const HttpResponse &response);
    // Throws the "VL-RELAY-001" error for an HTML body (captive portals, proxies).
    static void rejectHtmlBody(const QByteArray &body);

    static constexpr std::chrono::milliseconds deleteTimeout = 8s;

private:
    struct Single {
        QByteArray method;
        QString path;
        std::chrono::milliseconds timeout;
        bool auth;
        std::optional<QJsonValue> body;
        std::optional<qint64> maxBodyBytes = std::nullopt; // empty: the client's default
    };

    QCoro::Task<HttpResponse> single(Single request, std::optional<QString> base);
    QCoro::Task<HttpResponse> first(Single request);
    QCoro::Task<HttpResponse> multipart(AgentMultipartRequest request, HttpHeaders headers);

    HttpClient *m_http;
    const VelstromEnv *m_env;
    AgentCredentials *m_credentials;
};

} // namespace velstrom
