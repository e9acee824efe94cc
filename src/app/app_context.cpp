#include "app/app_context.h"

#include "account/agent_identity_store.h"
#include "agent/agent_api.h"
#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "cloud/feedback_client.h"
#include "cloud/file_store.h"
#include "core/clock.h"
#include "core/errors/velstrom_error_code.h"
#include "core/l10n/velstrom_locale.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "platform/app_paths.h"
#include "platform/file_secret_store.h"
#include "platform/keychain_secret_store.h"

#include "ui/app_language.h"
#include "ui/velstrom_toast.h"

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
    , m_account(std::make_unique<CloudAccount>(m_http.get(), CloudEndpoints(m_deployment.cloud),
                                               m_platform.secrets.get(), m_platform.clock.get()))
    , m_documents(std::make_unique<DocumentStore>(m_http.get(), CloudEndpoints(m_deployment.cloud), m_account.get()))
    , m_files(std::make_unique<FileStore>(m_http.get(), CloudEndpoints(m_deployment.cloud), m_account.get()))
    , m_feedback(std::make_unique<FeedbackClient>(m_http.get(), m_deployment.hostedDbUrl, m_deployment.hostedDbAnonKey))
    , m_functions(std::make_unique<BackendFunctions>(m_http.get(), m_env.get(), m_account.get()))
    , m_agentIdentity(std::make_unique<AgentIdentityStore>(m_platform.preferences.get(), m_platform.secrets.get(),
                                                            m_account.get()))
    , m_agentApi(std::make_unique<AgentApi>(m_http.get(), m_env.get(), m_agentIdentity.get()))
{
    // Agent traffic never goes through a system proxy: the local agent and LAN
    // PCs are reached directly.
    m_network->setProxy(QNetworkProxy::NoProxy);

    m_locale = std::make_unique<VelstromLocale>(m_platform.preferences.get());
    m_appLanguage = std::make_unique<AppLanguage>(m_locale.get());
    m_toasts = std::make_unique<VelstromToast>(VelstromToast::Timings{});
    VelstromErrorCode::setDeploymentOrigins(m_deployment.appOrigin.toString(), m_deployment.relayOrigin.toString());
}

AppContext::~AppContext() = default;

IdTokenSource &AppContext::idTokens() const
{
    return *m_account;
}

} // namespace velstrom
