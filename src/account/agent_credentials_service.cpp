/*
 * Makes four backend calls about device access and turns their failures into plain results. Each
 * method first checks that the account is signed in and otherwise finishes without a request. A
 * std::exception thrown on the way is logged at debug level and becomes an empty list, false or a
 * plain return, so callers cannot tell a failure from having nothing to report.
 */
#include "account/agent_credentials_service.h"

#include "account/agent_identity_store.h"
#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcAgentCredentials, "velstrom.account.credentials", QtWarningMsg)

namespace velstrom {

// The pointers are stored unchecked, and every method dereferences the account first, so none may
// be null.
AgentCredentialsService::AgentCredentialsService(
    BackendFunctions *functions, const CloudAccount *account, AgentIdentityStore *identity)
    : m_functions(functions)
    , m_account(account)
    , m_identity(identity)
{
}

QCoro::Task<QList<QJsonObject>> AgentCredentialsService::listAccessRequests()
{
    QList<QJsonObject> requests;
    if (!m_account->signedIn())
        co_return requests;
    try {
        BackendFunctions::Call call;
        call.name = QStringLiteral("listDeviceAccessRequests");
        call.method = BackendFunctions::Method::Get;
        call.timeout = listTimeout;
        const FunctionResult result = co_await m_functions->call(std::move(call));
        // Only an exact 200 counts here; a 204, for example, gives an empty list.
        if (!result.called || !result.transportError.isEmpty() || result.status != 200)
            co_return requests;
        const QJsonValue member = result.body.value(QStringLiteral("requests"));
        // A missing or non-array member converts to an empty array, so the loop simply does not
        // run.
        for (const QJsonValue &item : member.toArray()) {
            if (item.isObject())
                requests.append(item.toObject());
        }
    } catch (const std::exception &error) {
        qCDebug(lcAgentCredentials) << "listing access requests failed:" << error.what();
        // Drops entries gathered before the exception, so the caller never gets a partial list.
        requests.clear();
    }
    co_return requests;
}

// The id is taken by value so that the coroutine keeps its own copy while suspended.
QCoro::Task<bool> AgentCredentialsService::resolveAccessRequest(bool approve, QString requestId)
{
    if (!m_account->signedIn() || requestId.isEmpty())
        co_return false;
    try {
        const QJsonObject body {{QStringLiteral("request_id"), requestId}, {QStringLiteral("approve"), approve}};
        const FunctionResult result
            = co_await m_functions->post(QStringLiteral("resolveDeviceAccessRequest"), body, resolveTimeout);
        co_return result.ok();
    } catch (const std::exception &error) {
        qCDebug(lcAgentCredentials) << "resolving an access request failed:" << error.what();
    }
    co_return false;
}

QCoro::Task<> AgentCredentialsService::touchSeen()
{
    if (!m_account->signedIn())
        co_return;
    try {
        // No active agent becomes an empty string, which the next check treats as nothing to
        // report.
        const QString agentId = (co_await m_identity->activeAgentId()).value_or(QString());
        if (agentId.isEmpty())
            co_return;
        const QJsonObject body {{QStringLiteral("agent_id"), agentId}};
        // Runs after an earlier suspension, so this service must still be alive when the id
        // arrives.
        co_await m_functions->post(QStringLiteral("touchDeviceSeen"), body, touchTimeout);
    } catch (const std::exception &error) {
        qCDebug(lcAgentCredentials) << "touching the device failed:" << error.what();
    }
}

QCoro::Task<> AgentCredentialsService::removeForAgent(QString agentId)
{
    if (!m_account->signedIn() || agentId.isEmpty())
        co_return;
    try {
        const QJsonObject body {{QStringLiteral("agent_id"), agentId}};
        // The reply is not inspected; only an exception leaves a log entry.
        co_await m_functions->post(QStringLiteral("removeDeviceSecret"), body, removeTimeout);
    } catch (const std::exception &error) {
        qCDebug(lcAgentCredentials) << "removing the device secret failed:" << error.what();
    }
}

} // namespace velstrom
