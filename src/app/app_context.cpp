#include "app/app_context.h"

#include "account/agent_identity_store.h"
#include "agent/agent_api.h"
#include "app/signed_out_id_token_source.h"
#include "cloud/backend_functions.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "platform/app_paths.h"
#include "platform/file_secret_store.h"
#include "platform/keychain_secret_store.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace velstrom {

AppContext::Platform AppContext::systemPlatform()
{
    Platform platform;
    platform.preferences = Preferences::openDefault();
    platform.secrets = std::make_unique<FallbackSecretStore>(
        std::make_unique<KeychainSecretStore>(QStringLiteral("Velstrom")),
        std::make_unique<FileSecretStore>(AppPaths::secretsFile()));
    platform.clock = std::make_unique<SystemClock>();
    return platform;
}

AppContext::AppContext(DeploymentSettings deployment, Platform platform, QObject *parent)
    : QObject(parent)
    , m_deployment(std::move(deployment))
    , m_platform(std::move(platform))
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_http(std::make_unique<HttpClient>(m_network.get()))
    , m_env(std::make_unique<VelstromEnv>(m_deployment.appOrigin, m_deployment.relayOrigin,
                                          m_deployment.localAgentBase.toString()))
    , m_idTokens(std::make_unique<SignedOutIdTokenSource>())
    , m_functions(std::make_unique<BackendFunctions>(m_http.get(), m_env.get(), m_idTokens.get()))
    , m_agentIdentity(std::make_unique<AgentIdentityStore>(m_platform.preferences.get(), m_platform.secrets.get(),
                                                            m_idTokens.get()))
    , m_agentApi(std::make_unique<AgentApi>(m_http.get(), m_env.get(), m_agentIdentity.get()))
{
    // Agent traffic never goes through a system proxy: the local agent and LAN
    // PCs are reached directly.
    m_network->setProxy(QNetworkProxy::NoProxy);
}

AppContext::~AppContext() = default;

} // namespace velstrom
