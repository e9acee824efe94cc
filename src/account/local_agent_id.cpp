/*
 * Asks the agent at a given base address for its id with one request. Failures that throw a
 * standard exception end as an empty result, like an unusable answer.
 */
#include "account/local_agent_id.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLocalAgentId, "velstrom.account.localagent", QtWarningMsg)

namespace velstrom {

QCoro::Task<std::optional<QString>> askLocalAgentId(AgentApi *api, QString localAgentBase)
{
    try {
        const HttpResponse response
            = co_await api->get(AgentEndpoints::ping, localAgentIdTimeout, false, localAgentBase);
        if (response.status != 200)
            co_return std::nullopt;
        // A body that is not a JSON object yields an empty object, so the id ends up empty and
        // none is returned.
        const QJsonValue id = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("agent_id"));
        // An id sent as a number is still the agent's id.
        const QString text = id.isString() ? id.toString() : id.isDouble() ? id.toVariant().toString() : QString();
        // An id of blanks counts as missing; " 42 " comes back as "42".
        if (text.trimmed().isEmpty())
            co_return std::nullopt;
        co_return text.trimmed();
    } catch (const std::exception &error) {
        qCDebug(lcLocalAgentId) << "the local agent did not answer:" << error.what();
    }
    co_return std::nullopt;
}

} // namespace velstrom
