/*
 * Posts each notification to the agent as a JSON title and body, with the time limit set in the
 * class.
 */
#include "agent/notification_service.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"

#include <QJsonObject>

#include <exception>

namespace velstrom {

NotificationService::NotificationService(AgentApi *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

QCoro::Task<> NotificationService::init()
{
    m_initialised = true;
    co_return;
}

QCoro::Task<> NotificationService::registerFcmWithAgent()
{
    co_return;
}

QCoro::Task<> NotificationService::show(QString title, QString body)
{
    const QJsonObject payload {{QStringLiteral("title"), title}, {QStringLiteral("body"), body}};
    try {
        // The await sits inside the try block because the task rethrows a failed request's
        // exception here.
        co_await m_api->postFirst(AgentEndpoints::notify, payload, timeout);
    } catch (const std::exception &) {
    }
}

} // namespace velstrom
