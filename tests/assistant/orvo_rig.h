#pragma once

// One desktop talking to Orvo: a signed-in account on a development cloud,
// the backend functions client and an agent client aimed at a given agent
// base, with short time-outs so that stalled peers are given up quickly.
#include "agent/agent_api.h"
#include "agent/agent_credentials.h"
#include "assistant/orvo_service.h"
#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"
#include "cloud/cloud_endpoints.h"
#include "core/clock.h"
#include "core/deployment_settings.h"
#include "core/http_client.h"
#include "core/velstrom_env.h"
#include "fixtures/dev_cloud_project.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <chrono>
#include <memory>

namespace velstrom::testing {

inline CloudEndpoints orvoCloudEndpoints(const QString &origin)
{
    return CloudEndpoints(devCloudProject(origin));
}

inline QString orvoEmail()
{
    static int counter = 0;
    return QStringLiteral("orvo%1-%2@example.com").arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
}

class OrvoAgentCredentials final : public AgentCredentials {
public:
    QCoro::Task<std::optional<QString>> agentToken() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> activeAgentId() override { co_return std::nullopt; }
};

struct OrvoRig {
    // `functionsOrigin`: where the backend functions answer, when not the cloud itself.
    OrvoRig(const QString &cloudOrigin, const QString &agentBase, OrvoService::Options options = shortTimeouts(),
        const QString &functionsOrigin = {})
        : endpoints(orvoCloudEndpoints(cloudOrigin))
        , env(QUrl(functionsOrigin.isEmpty() ? cloudOrigin : functionsOrigin), QUrl(FakeHttpServer::refusingUrl()),
              agentBase)
        , service(&functions, &agent, options)
    {
        network.setProxy(QNetworkProxy::NoProxy);
    }

    static OrvoService::Options shortTimeouts()
    {
        return {std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)};
    }

    void signUp() { runTask(account.signUp(orvoEmail(), QStringLiteral("correct-horse"))); }

    OrvoChatResult ask(const QString &text, const QJsonObject &stats = {})
    {
        return runTask(service.chat({OrvoChatMessage {QStringLiteral("user"), text}}, stats));
    }

    CloudEndpoints endpoints;
    QNetworkAccessManager network;
    HttpClient http {&network};
    MemorySecretStore secrets;
    SystemClock clock;
    CloudAccount account {&http, endpoints, &secrets, &clock};
    VelstromEnv env;
    BackendFunctions functions {&http, &env, &account};
    OrvoAgentCredentials credentials;
    AgentApi agent {&http, &env, &credentials};
    OrvoService service;
};

} // namespace velstrom::testing
