/*
 * Answers chat calls with locally built replies and lets an admin request switch the behaviour to
 * a failure or a stall. chat() checks the current mode first, then the question, and answers at
 * once unless the question asks for figures. In that case it returns a deferred result that
 * fetches them from the agent and replies when the request finishes. The mode set through
 * handleAdmin() stays in force for later calls until another POST changes it.
 */
#include "orvo_chat_standin.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace velstrom::devcloud {

namespace {
constexpr int kAgentTimeoutMs = 5000;

QJsonObject failureBody(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject body {{QStringLiteral("ok"), false}};
    for (const auto &[key, value] : fields)
        body.insert(key, value);
    return body;
}
} // namespace

OrvoChatStandin::OrvoChatStandin(QUrl agentUrl)
    : m_agentUrl(std::move(agentUrl))
{
    // Requests to the agent go direct, whatever proxy the application or system has set.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

// The body differs by status: 429 carries a "reply" text, 500 a "configured" flag, and the others
// an "error". A status without its own case, such as 404, keeps its number and gets the general
// error.
FunctionResult OrvoChatStandin::failure() const
{
    // Each failure in the shape the hosted function sends it.
    switch (m_mode.status) {
    case 401:
        return {401, failureBody({{QStringLiteral("error"), QStringLiteral("Authorization token expired")}})};
    case 429:
        return {429,
            failureBody({{QStringLiteral("reply"),
                QStringLiteral("You're sending messages faster than Orvo can answer. Wait a minute and try again.")}})};
    case 500:
        return {500, failureBody({{QStringLiteral("configured"), false}})};
    case 503:
        return {503, failureBody({{QStringLiteral("error"), QStringLiteral("unavailable")}})};
    default:
        return {m_mode.status, failureBody({{QStringLiteral("error"), QStringLiteral("Orvo failed")}})};
    }
}

FunctionResult OrvoChatStandin::chat(FunctionContext &context)
{
    // Counted before the mode check, so stalled and failed calls show up in the admin figure too.
    ++m_calls;
    if (m_mode.stall) {
        FunctionResult stalled;
        // The callback drops the reply without calling it, so the call stays unanswered.
        stalled.deferred = [](const FunctionReply &) {};
        return stalled;
    }
    if (m_mode.status != 200)
        return failure();
    const QString question = devstack::OrvoResponder::question(context.body);
    if (question.isEmpty())
        return FunctionResult::failure(400, QStringLiteral("messages must end with a user turn"));
    if (!devstack::OrvoResponder::asksForStats(question))
        return {200, devstack::OrvoResponder::answer(question, modelLabel(), QStringLiteral("devcloud"), std::nullopt)};
    // The figures come from the caller's PC, read while the caller waits.
    FunctionResult later;
    QNetworkAccessManager *network = &m_network;
    const QUrl statsUrl = m_agentUrl.resolved(QUrl(QStringLiteral("/stats")));
    later.deferred = [network, statsUrl, question](const FunctionReply &reply) {
        QNetworkRequest request(statsUrl);
        // On timeout Qt aborts the request and still emits finished, so the caller gets an answer
        // after about five seconds without data.
        request.setTransferTimeout(kAgentTimeoutMs);
        QNetworkReply *answer = network->get(request);
        QObject::connect(answer, &QNetworkReply::finished, answer, [answer, reply, question] {
            // Deletion waits for the event loop because this handler runs inside the object's own
            // signal; its body can still be read below.
            answer->deleteLater();
            std::optional<QJsonObject> stats;
            const QJsonDocument document = QJsonDocument::fromJson(answer->readAll());
            // A network error, a timeout or a body that is no JSON object leaves the figures
            // empty, and the reply is still a 200.
            if (answer->error() == QNetworkReply::NoError && document.isObject())
                stats = document.object();
            reply({200, devstack::OrvoResponder::answer(question, modelLabel(), QStringLiteral("devcloud"), stats)});
        });
    };
    return later;
}

HttpServerResponse OrvoChatStandin::handleAdmin(const HttpServerRequest &request)
{
    if (request.method == "POST") {
        const QJsonObject body = QJsonDocument::fromJson(request.readBody(1 << 16)).object();
        const QString name = body.value(QStringLiteral("mode")).toString();
        const std::optional<devstack::OrvoMode> mode = devstack::OrvoMode::parse(name);
        // A refused name returns before the assignments, so the earlier mode stays active.
        if (!mode)
            return HttpServerResponse::json(400,
                {{QStringLiteral("error"), QStringLiteral("mode must be \"ok\", \"stall\" or a status 400..599")}});
        m_mode = *mode;
        m_modeName = name;
    } else if (request.method != "GET") {
        return HttpServerResponse::json(405, {{QStringLiteral("error"), QStringLiteral("Use GET or POST")}});
    }
    // A successful POST ends here as well and reports the mode it has just set.
    return HttpServerResponse::json(200, {{QStringLiteral("mode"), m_modeName}, {QStringLiteral("calls"), m_calls}});
}

void registerOrvoFunctions(FunctionRegistry &registry, OrvoChatStandin &standin)
{
    registry.add({QStringLiteral("orvoChat"), "POST", /*anonymous*/ false,
        [&standin](FunctionContext &context) { return standin.chat(context); }});
}

} // namespace velstrom::devcloud
