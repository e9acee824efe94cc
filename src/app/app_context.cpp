/*
 * Builds the application's services in one constructor and keeps them alive until the context
 * goes. The initialiser list makes the network, cloud and agent API objects, and the body then
 * makes the rest, handing each one raw pointers to objects that already exist. Cloud calls and
 * agent calls run through two separate HTTP clients, so their proxy settings can differ. Two
 * signal connections join services that don't know each other: alert successes become toasts, and
 * an agent reported online leads to a call on the credentials service.
 */
#include "app/app_context.h"

#include "account/agent_credentials_service.h"
#include "account/agent_identity_store.h"
#include "account/desktop_pairing_service.h"
#include "account/device_config.h"
#include "account/device_registry_service.h"
#include "account/local_agent_id.h"
#include "account/mobile_prefs.h"
#include "account/onboarding_quests_service.h"
#include "agent/activity_feed_loader.h"
#include "agent/agent_api.h"
#include "agent/alert_monitor.h"
#include "agent/cache_helper.h"
#include "agent/document_activity_source.h"
#include "agent/embedded_agent_service.h"
#include "agent/notification_service.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "cloud/feedback_client.h"
#include "cloud/file_store.h"
#include "core/clock.h"
#include "core/errors/velstrom_error_code.h"
#include "core/http_client.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "platform/agent_process_cleaner.h"
#include "platform/app_paths.h"
#include "platform/file_secret_store.h"
#include "platform/keychain_secret_store.h"
#include "platform/qprocess_runner.h"
#include "platform/startup_integration.h"

#include "ui/app_language.h"
#include "ui/pc_home_appearance_store.h"
#include "ui/velstrom_toast.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPalette>
#include <QStandardPaths>

namespace velstrom {

// Fills in the real platform parts before a context exists. The keychain store is handed over
// first and the secrets file second. With a config location of /home/u/.config, the autostart
// folder becomes /home/u/.config/autostart, and because it is not empty the constructor does not
// derive one from the preference file.
AppContext::Platform AppContext::systemPlatform()
{
    Platform platform;
    platform.preferences = Preferences::openDefault();
    platform.secrets
        = std::make_unique<FallbackSecretStore>(std::make_unique<KeychainSecretStore>(QStringLiteral("Velstrom")),
            std::make_unique<FileSecretStore>(AppPaths::secretsFile()));
    platform.clock = std::make_unique<SystemClock>();
    platform.autostartDir
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    return platform;
}

// Members are initialised in the order the header declares them, not in the order written here.
// Both parameters are moved from at once, so later initialisers must read m_deployment and
// m_platform, never the parameters. A new member has to be declared after everything its
// initialiser uses, or it would be handed a pointer read from an unset member.
AppContext::AppContext(DeploymentSettings deployment, Platform platform, QObject *parent)
    : QObject(parent)
    , m_deployment(std::move(deployment))
    , m_platform(std::move(platform))
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_http(std::make_unique<HttpClient>(m_network.get()))
    , m_agentNetwork(std::make_unique<QNetworkAccessManager>())
    , m_agentHttp(std::make_unique<HttpClient>(m_agentNetwork.get()))
    , m_env(std::make_unique<VelstromEnv>(
          m_deployment.appOrigin, m_deployment.relayOrigin, m_deployment.localAgentBase.toString()))
    , m_account(std::make_unique<CloudAccount>(
          m_http.get(), CloudEndpoints(m_deployment.cloud), m_platform.secrets.get(), m_platform.clock.get()))
    , m_documents(std::make_unique<DocumentStore>(m_http.get(), CloudEndpoints(m_deployment.cloud), m_account.get()))
    , m_files(std::make_unique<FileStore>(m_http.get(), CloudEndpoints(m_deployment.cloud), m_account.get()))
    , m_feedback(std::make_unique<FeedbackClient>(m_http.get(), m_deployment.hostedDbUrl, m_deployment.hostedDbAnonKey))
    , m_functions(std::make_unique<BackendFunctions>(m_http.get(), m_env.get(), m_account.get()))
    , m_agentIdentity(
          std::make_unique<AgentIdentityStore>(m_platform.preferences.get(), m_platform.secrets.get(), m_account.get()))
    , m_agentApi(std::make_unique<AgentApi>(m_agentHttp.get(), m_env.get(), m_agentIdentity.get()))
{
    // Agent traffic never goes through a proxy: the local agent and LAN PCs
    // are reached directly, and the relay carries agent tokens. Everything
    // else keeps the system's network settings.
    m_agentNetwork->setProxy(QNetworkProxy::NoProxy);

    // The locale comes first because AppLanguage keeps to the same object, and the success toasts
    // below look their text up in it.
    m_locale = std::make_unique<VelstromLocale>(m_platform.preferences.get());
    m_appLanguage = std::make_unique<AppLanguage>(m_locale.get());
    m_toasts = std::make_unique<VelstromToast>(VelstromToast::Timings {});
    // The window colour follows the theme through QML; Qt 6.4 reports the
    // platform's brightness only through its palette.
    PcHomeAppearanceStore::Platform appearancePlatform;
    // A palette exists only with a GUI application, so with none, or with a plain
    // QCoreApplication, the cast gives null and the answer is false. Lightness runs from 0 to 255:
    // a window colour of #202020 has 32 and counts as dark, #f0f0f0 has 240 and counts as light.
    appearancePlatform.prefersDark = [] {
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
            && QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    };
    m_appearance = std::make_unique<PcHomeAppearanceStore>(m_platform.preferences.get(), std::move(appearancePlatform));
    VelstromErrorCode::setDeploymentOrigins(m_deployment.appOrigin.toString(), m_deployment.relayOrigin.toString());

    // The PC agent link.
    m_processes = std::make_unique<QProcessRunner>();
    // The cleaner, both startup services and the embedded agent all receive the one process
    // runner, so it must be created before them.
    m_agentCleaner = AgentProcessCleaner::createNative(m_processes.get());
    StartupPaths startupPaths;
    // Qt can give the program's path only once an application object exists; without one the
    // executable keeps its default value.
    if (QCoreApplication::instance())
        startupPaths.executable = QCoreApplication::applicationFilePath();
    startupPaths.workingDir = QDir::currentPath();
    // With no folder given, a preference file at /tmp/t/prefs.json leads to /tmp/t/autostart. That
    // branch dereferences the preferences, so they must be set by then.
    startupPaths.autostartDir = m_platform.autostartDir.isEmpty()
        ? QFileInfo(m_platform.preferences->filePath()).absoluteDir().filePath(QStringLiteral("autostart"))
        : m_platform.autostartDir;
    m_startup = createNativeStartupService(m_processes.get(), startupPaths);
    m_taskbarPin = createNativeTaskbarPinService(m_processes.get(), startupPaths);
    EmbeddedAgentService::Options agentOptions;
    agentOptions.localAgentBase = m_env->localAgentBase();
    if (QCoreApplication::instance())
        agentOptions.executableDir = QCoreApplication::applicationDirPath();
    agentOptions.workingDir = QDir::currentPath();
    // Uses the agent HTTP client, so its requests to the local agent bypass the proxy as well.
    m_embeddedAgent = std::make_unique<EmbeddedAgentService>(
        m_agentHttp.get(), m_processes.get(), m_agentCleaner.get(), m_platform.clock.get(), agentOptions);
    m_cache = std::make_unique<CacheHelper>(m_platform.preferences.get(), m_platform.clock.get());
    m_pcData = std::make_unique<PcDataService>(m_agentApi.get(), m_cache.get());
    m_pcCatalog = std::make_unique<PcCatalogService>(m_agentApi.get(), m_cache.get());
    // Must exist before the activity feed, which receives it as its cloud source on the next step.
    m_activitySource = std::make_unique<DocumentActivitySource>(m_documents.get(), m_account.get());
    m_activityFeed = std::make_unique<ActivityFeedLoader>(
        m_agentApi.get(), m_agentIdentity.get(), m_cache.get(), m_platform.preferences.get(), m_activitySource.get());
    m_notifications = std::make_unique<NotificationService>(m_agentApi.get());
    m_alerts = std::make_unique<AlertMonitor>(m_notifications.get());
    // The signal carries a translation key, not finished text. The key is looked up when the
    // signal arrives, so the toast uses the strings the locale holds at that moment.
    connect(m_alerts.get(), &AlertMonitor::successToast, this,
        [this](const QString &key) { m_toasts->success(m_locale->strings().tr(key)); });

    // Account and devices.
    m_deviceConfig = std::make_unique<DeviceConfig>(m_platform.preferences.get());
    // The registry gets only borrowed pointers and two callbacks, so everything named here has to
    // outlive it; the declaration order in the header takes care of that.
    DeviceRegistryService::Deps registry;
    registry.account = m_account.get();
    registry.documents = m_documents.get();
    registry.identity = m_agentIdentity.get();
    registry.env = m_env.get();
    registry.deviceConfig = m_deviceConfig.get();
    registry.clock = m_platform.clock.get();
    // The API pointer and the address are captured by value, and the local agent is asked when the
    // registry calls this, not during construction.
    registry.localAgentId
        = [api = m_agentApi.get(), base = m_env->localAgentBase()] { return askLocalAgentId(api, base); };
    // Read afresh on each call. A preference that was never written counts as false, that is, as
    // not registered before.
    registry.registeredBefore = [prefs = m_platform.preferences.get()] {
        return prefs->boolean(QStringLiteral("launch_onboarding_complete")).value_or(false);
    };
    m_deviceRegistry = std::make_unique<DeviceRegistryService>(registry);
    m_mobilePrefs = std::make_unique<MobilePrefs>(m_platform.preferences.get());
    m_agentCredentials
        = std::make_unique<AgentCredentialsService>(m_functions.get(), m_account.get(), m_agentIdentity.get());
    m_pairing = std::make_unique<DesktopPairingService>(m_agentApi.get(), m_env->localAgentBase());
    m_quests = std::make_unique<OnboardingQuestsService>(m_platform.preferences.get());
    // Each stats answer that reports the agent online tells the backend the active agent was seen.
    connect(m_pcData.get(), &PcDataService::agentReportedOnline, this,
        [this] { QCoro::connect(m_agentCredentials->touchSeen(), this, [] {}); });
}

// Defined here because the header only forward-declares most of the owned types, and unique_ptr
// needs the complete type to delete them. Members go in reverse order of declaration, so a service
// is destroyed before the earlier ones it holds pointers to.
AppContext::~AppContext() = default;

// The conversion from CloudAccount to its base needs the full class, which the header does not
// include. Callers get the same object as account(), seen only as a source of tokens.
IdTokenSource &AppContext::idTokens() const
{
    return *m_account;
}

} // namespace velstrom
