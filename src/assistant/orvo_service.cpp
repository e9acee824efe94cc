/*
 * Runs one chat turn through up to three sources and turns the outcome into an OrvoChatResult.
 * chat() posts the conversation with BackendFunctions and chooses its path by the HTTP status:
 * return at once, pass the same JSON body to askAgent(), or end in localAnswer(). The object keeps
 * no conversation between turns, only its two collaborators and the timeouts, so each call has to
 * bring the messages with it.
 */
#include "assistant/orvo_service.h"

#include "agent/agent_api.h"
#include "assistant/orvo_local_fallback.h"
#include "cloud/backend_functions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <exception>

namespace velstrom {

namespace {
Q_LOGGING_CATEGORY(lcOrvo, "velstrom.assistant", QtWarningMsg)

QString firstText(const QJsonObject &map, std::initializer_list<const char *> keys)
{
    // The key order is the priority, and keys that yield no text are skipped: with an empty
    // "reply" and "error" holding "quota", the result is "quota".
    for (const char *key : keys) {
        const QString text = orvoTextOf(map.value(QLatin1String(key)));
        if (!text.isEmpty())
            return text;
    }
    return {};
}
} // namespace

// Both collaborators are kept as raw pointers and not deleted here, so they must outlive the
// service and any chat() still suspended.
OrvoService::OrvoService(BackendFunctions *functions, AgentApi *agent, Options options)
    : m_functions(functions)
    , m_agent(agent)
    , m_options(options)
{
}

OrvoService::OrvoService(BackendFunctions *functions, AgentApi *agent)
    : OrvoService(functions, agent, Options {})
{
}

QString OrvoService::signedOutText()
{
    return QStringLiteral("Sign in to use Orvo AI.");
}

QString OrvoService::busyText()
{
    return QStringLiteral("Orvo is busy right now (high demand). Try again in a few seconds.");
}

QString OrvoService::sessionExpiredText()
{
    return QStringLiteral("Session expired — sign in again.");
}

QString OrvoService::notConfiguredText()
{
    return QStringLiteral("Cloud Orvo AI is not configured yet. Ask the admin to set GEMINI_API_KEY on Firebase.");
}

QString OrvoService::unreachableText()
{
    return QStringLiteral("Could not reach Velstrom AI. Try \"help\" for local commands.");
}

QString OrvoService::localModelLabel()
{
    return QStringLiteral("Orvo · local");
}

OrvoChatResult OrvoService::bounded(OrvoChatResult result)
{
    // One place is kept for the ellipsis: 32001 UTF-16 units become 31999 plus "…", exactly 32000,
    // while a reply of 32000 passes unchanged.
    if (result.reply.size() > maxReplyLength)
        result.reply = result.reply.left(maxReplyLength - 1) + QStringLiteral("…");
    return result;
}

QCoro::Task<OrvoChatResult> OrvoService::chat(QList<OrvoChatMessage> messages, QJsonObject stats)
{
    QJsonArray list;
    for (const OrvoChatMessage &message : messages)
        list.append(message.toJson());
    const QJsonObject body {{QStringLiteral("messages"), list}};

    // The call leaves auth at its default, the ID token, which is why a signed-out user comes back
    // as called == false.
    BackendFunctions::Call call {.name = QStringLiteral("orvoChat"), .body = body, .timeout = m_options.cloudTimeout};
    const FunctionResult cloud = co_await m_functions->call(std::move(call));
    // Without a sign-in the turn ends here; neither the agent nor the local answers are tried.
    if (!cloud.called)
        co_return OrvoChatResult::made(false, signedOutText(), false);

    // After a transport failure the status is still 0 and means nothing, so the status branches
    // run only for a call that was answered.
    const bool answered = cloud.transportError.isEmpty();
    const bool hasMap = answered && cloud.bodyIsObject;
    bool agentUnreachable = false;
    if (answered) {
        const int status = cloud.status;
        // A 200 whose body is not a JSON object matches no branch here and goes on to the agent
        // below.
        if (status == 200 && hasMap)
            co_return bounded(OrvoChatResult::fromJson(cloud.body));
        if (status == 429 && hasMap) {
            const std::optional<OrvoChatResult> agent = co_await askAgent(body);
            // Any answer from the agent ends the turn: a good one is shown, a failed one gives way
            // to the cloud's own 429 body.
            if (agent)
                co_return bounded(agent->ok ? *agent : OrvoChatResult::fromJson(cloud.body));
            // Asked once already: straight on to the local answers.
            agentUnreachable = true;
        } else if (status == 503) {
            // Unlike the 429 branch, a failed or unreachable agent ends in the cloud's reply or
            // the busy text, not in the local answers.
            const std::optional<OrvoChatResult> agent = co_await askAgent(body);
            if (agent && agent->ok)
                co_return bounded(*agent);
            const QString reply = hasMap ? orvoTextOf(cloud.body.value(QStringLiteral("reply"))) : QString();
            co_return bounded(OrvoChatResult::made(false, reply.isEmpty() ? busyText() : reply, true));
        } else if (status == 401) {
            // BackendFunctions has already tried to renew the token by the time a 401 gets here,
            // so only a new sign-in is left to suggest.
            co_return OrvoChatResult::made(false, sessionExpiredText(), true);
        } else if (const QString text = hasMap ? firstText(cloud.body, {"reply", "error", "message"}) : QString();
                   !text.isEmpty()) {
            co_return bounded(OrvoChatResult::made(false, text, true));
        } else if (status == 500) {
            // Reached only when the 500 carried no text; with {"error": "x"} the branch above has
            // already shown "x".
            co_return OrvoChatResult::made(false, notConfiguredText(), true);
        }
    }

    if (!agentUnreachable) {
        const std::optional<OrvoChatResult> agent = co_await askAgent(body);
        // A result that is not ok still ends the turn if it is marked as not configured and has a
        // reply; other failures fall through to the local answers.
        if (agent && (agent->ok || (!agent->configured && !agent->reply.isEmpty())))
            co_return bounded(*agent);
    }
    co_return localAnswer(messages, stats);
}

QCoro::Task<std::optional<OrvoChatResult>> OrvoService::askAgent(QJsonObject body)
{
    const QString chatPath = QStringLiteral("/orvo/chat");
    const QJsonValue payload(body);
    try {
        const HttpResponse response = co_await m_agent->postFirst(chatPath, payload, m_options.agentTimeout);
        // An agent that answers with an error gives a failed result, not nullopt. chat() relies on
        // that difference after a 429.
        if (response.status != 200) {
            co_return OrvoChatResult::made(
                false, QStringLiteral("Local Orvo unavailable (%1).").arg(response.status), false);
        }
        // A body that is not a JSON object reads as {} here and still goes through fromJson.
        co_return OrvoChatResult::fromJson(QJsonDocument::fromJson(response.body).object());
    } catch (const std::exception &error) {
        qCDebug(lcOrvo) << "agent not reached:" << error.what();
        co_return std::nullopt;
    }
}

OrvoChatResult OrvoService::localAnswer(const QList<OrvoChatMessage> &messages, const QJsonObject &stats)
{
    // Only the newest message is matched; an empty conversation is tried as an empty question.
    const QString last = messages.isEmpty() ? QString() : messages.constLast().text;
    if (const std::optional<QString> reply = OrvoLocalFallback::tryReply(last, stats)) {
        OrvoChatResult result = OrvoChatResult::made(true, *reply, true);
        result.modelLabel = localModelLabel();
        return result;
    }
    return OrvoChatResult::made(false, unreachableText(), true);
}

} // namespace velstrom
