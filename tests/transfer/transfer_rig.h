#pragma once

#include "account/device_config.h"
#include "agent/agent_api.h"
#include "agent/agent_rig.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "transfer/agent_lan_store.h"
#include "transfer/file_transfer_route.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <memory>

namespace velstrom::testing {

// Routes over real loopback peers: a local agent, a relay and a LAN agent,
// each a FakeHttpServer or the agent simulator, at the bases a test names.
struct RouteRig {
    QNetworkAccessManager network;
    HttpClient http {&network};
    FixedCredentials credentials;
    Preferences prefs {temporaryPreferencesPath()};
    DeviceConfig deviceConfig {&prefs};
    AgentLanStore lanStore {&prefs};
    std::unique_ptr<VelstromEnv> env;
    std::unique_ptr<AgentApi> api;
    std::unique_ptr<FileTransferRoute> route;

    RouteRig(const QString &localAgentBase, const QString &relayBase, int lanAgentPort = 5000)
    {
        network.setProxy(QNetworkProxy::NoProxy);
        env = std::make_unique<VelstromEnv>(
            QUrl(QStringLiteral("https://app.example")), QUrl(relayBase), localAgentBase);
        api = std::make_unique<AgentApi>(&http, env.get(), &credentials);
        FileTransferRoute::Options options;
        options.lanAgentPort = lanAgentPort;
        route = std::make_unique<FileTransferRoute>(
            FileTransferRoute::Deps {api.get(), env.get(), &deviceConfig, &lanStore}, options);
    }
};

} // namespace velstrom::testing
