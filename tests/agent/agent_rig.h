/*
 * Builds an AgentApi client and what it depends on as plain members of one test object. The
 * declaration order matters: each member is created after those whose address it takes, and
 * destroyed before them. Credentials are handed out as they stand at the call, so a test may
 * change them between requests.
 */
#pragma once

#include "agent/agent_api.h"
#include "agent/agent_credentials.h"
#include "agent/cache_helper.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <memory>

namespace velstrom::testing {

class FixedCredentials final : public AgentCredentials {
public:
    std::optional<QString> token;
    std::optional<QString> agentId;
    QCoro::Task<std::optional<QString>> agentToken() override { co_return token; }
    QCoro::Task<std::optional<QString>> activeAgentId() override { co_return agentId; }
};

// An agent client aimed at `agentBase` with a relay that refuses, a fresh
// preference file and a cache over it.
struct AgentRig {
    QNetworkAccessManager network;
    HttpClient http {&network};
    FixedCredentials credentials;
    ManualClock clock;
    Preferences prefs {temporaryPreferencesPath()};
    CacheHelper cache {&prefs, &clock};
    std::unique_ptr<VelstromEnv> env;
    std::unique_ptr<AgentApi> api;

    explicit AgentRig(const QString &agentBase)
    {
        // Without this the manager follows the proxy set for the application, and loopback
        // requests could be sent to it.
        network.setProxy(QNetworkProxy::NoProxy);
        env = std::make_unique<VelstromEnv>(
            QUrl(QStringLiteral("https://app.example")), QUrl(FakeHttpServer::refusingUrl()), agentBase);
        api = std::make_unique<AgentApi>(&http, env.get(), &credentials);
    }
};

} // namespace velstrom::testing
