/*
 * Declares the object that owns the application's services and lends them out by reference. A
 * caller fills a Platform with the parts that touch the user's machine, moves it in together with
 * the deployment settings, and then reaches services through the accessors. The accessors do no
 * work and create nothing on demand, so what they return is valid from the end of construction
 * until the context is destroyed. The order of the private members matters, since it decides both
 * initialisation and destruction.
 */
#pragma once

#include "core/clock.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "platform/secret_store.h"

#include <QObject>

#include <memory>

// Forward declarations are enough for references and unique_ptr members, and they spare users of
// this header the services' own includes. Code that calls a service must include that service's
// header itself.
class QNetworkAccessManager;

namespace velstrom {

class ActivityCloudSource;
class ActivityFeedLoader;
class AgentApi;
class AgentCredentialsService;
class AgentIdentityStore;
class AgentProcessCleaner;
class AlertMonitor;
class CacheHelper;
class DesktopPairingService;
class DeviceConfig;
class DeviceRegistryService;
class MobilePrefs;
class OnboardingQuestsService;
class EmbeddedAgentService;
class NotificationService;
class PcCatalogService;
class PcDataService;
class ProcessRunner;
class BackendFunctions;
class CloudAccount;
class DocumentStore;
class FeedbackClient;
class FileStore;
class HttpClient;
class IdTokenSource;
class VelstromEnv;
class AppLanguage;
class VelstromLocale;
class VelstromToast;
class PcHomeAppearanceStore;
class WindowsStartupService;
class WindowsTaskbarPinService;

// The composition root: creates every service once, in dependency order, and
// hands them out. Nothing else constructs services, so a test can assemble
// exactly the ones it needs with fakes for the platform.
class AppContext final : public QObject {
    Q_OBJECT
public:
    // The replaceable parts. The three pointers can only be moved, so a Platform serves one
    // context, which then owns what it holds. Services keep raw pointers to these objects.
    struct Platform {
        std::unique_ptr<Preferences> preferences;
        std::unique_ptr<SecretStore> secrets;
        std::unique_ptr<Clock> clock;
        // Where session autostart entries go (Linux); empty: a folder beside
        // the preference file, so a test never touches the user's own.
        QString autostartDir;
    };

    // The user's real preference file, keychain and clock.
    static Platform systemPlatform();

    // Takes both arguments by value and moves them into members. When it returns, every service
    // behind the accessors exists.
    AppContext(DeploymentSettings deployment, Platform platform, QObject *parent = nullptr);
    ~AppContext() override;

    const DeploymentSettings &deployment() const { return m_deployment; }
    // The accessors are const but return mutable references, because a const unique_ptr does not
    // make its target const. A const AppContext therefore still allows its services to be changed.
    Preferences &preferences() const { return *m_platform.preferences; }
    SecretStore &secrets() const { return *m_platform.secrets; }
    const Clock &clock() const { return *m_platform.clock; }
    // Cloud, backend functions, sign-in and updates: the system's network
    // settings, proxy included.
    QNetworkAccessManager &network() const { return *m_network; }
    HttpClient &http() const { return *m_http; }
    // PC agents (local, LAN, relay): never through a proxy.
    HttpClient &agentHttp() const { return *m_agentHttp; }
    VelstromEnv &env() const { return *m_env; }
    VelstromLocale &locale() const { return *m_locale; }
    AppLanguage &appLanguage() const { return *m_appLanguage; }
    VelstromToast &toasts() const { return *m_toasts; }
    PcHomeAppearanceStore &appearance() const { return *m_appearance; }
    // Not inline like its neighbours, because the conversion needs the full CloudAccount class.
    IdTokenSource &idTokens() const;
    CloudAccount &account() const { return *m_account; }
    DocumentStore &documents() const { return *m_documents; }
    FileStore &files() const { return *m_files; }
    FeedbackClient &feedback() const { return *m_feedback; }
    BackendFunctions &functions() const { return *m_functions; }
    AgentIdentityStore &agentIdentity() const { return *m_agentIdentity; }
    AgentApi &agentApi() const { return *m_agentApi; }
    ProcessRunner &processes() const { return *m_processes; }
    // Comes from a native factory that also receives the autostart folder from Platform.
    WindowsStartupService &startup() const { return *m_startup; }
    WindowsTaskbarPinService &taskbarPin() const { return *m_taskbarPin; }
    EmbeddedAgentService &embeddedAgent() const { return *m_embeddedAgent; }
    CacheHelper &cache() const { return *m_cache; }
    PcDataService &pcData() const { return *m_pcData; }
    PcCatalogService &pcCatalog() const { return *m_pcCatalog; }
    ActivityFeedLoader &activityFeed() const { return *m_activityFeed; }
    NotificationService &notifications() const { return *m_notifications; }
    AlertMonitor &alerts() const { return *m_alerts; }
    DeviceConfig &deviceConfig() const { return *m_deviceConfig; }
    DeviceRegistryService &deviceRegistry() const { return *m_deviceRegistry; }
    MobilePrefs &mobilePrefs() const { return *m_mobilePrefs; }
    AgentCredentialsService &agentCredentials() const { return *m_agentCredentials; }
    DesktopPairingService &pairing() const { return *m_pairing; }
    OnboardingQuestsService &quests() const { return *m_quests; }

private:
    // Stays first, because the endpoints, origins and database settings of later members are read
    // from it while they are initialised.
    DeploymentSettings m_deployment;
    // Declared ahead of the services so that preferences, secrets and clock outlive those that
    // borrow them.
    Platform m_platform;
    // Each network manager stands before the HTTP client built on it, so the client is destroyed
    // first.
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HttpClient> m_http;
    // A second manager is needed because a proxy set on a QNetworkAccessManager applies to all its
    // requests; sharing one would take the proxy away from cloud traffic too.
    std::unique_ptr<QNetworkAccessManager> m_agentNetwork;
    std::unique_ptr<HttpClient> m_agentHttp;
    std::unique_ptr<VelstromEnv> m_env;
    // Must precede the document store, file store, functions and agent identity, which are all
    // given this pointer in the initialiser list.
    std::unique_ptr<CloudAccount> m_account;
    std::unique_ptr<DocumentStore> m_documents;
    std::unique_ptr<FileStore> m_files;
    std::unique_ptr<FeedbackClient> m_feedback;
    std::unique_ptr<BackendFunctions> m_functions;
    std::unique_ptr<AgentIdentityStore> m_agentIdentity;
    std::unique_ptr<AgentApi> m_agentApi;
    // From here on the members start out null and are filled in the constructor body. Creation
    // follows the order of the statements there, while destruction still follows this list in
    // reverse.
    std::unique_ptr<ProcessRunner> m_processes;
    std::unique_ptr<AgentProcessCleaner> m_agentCleaner;
    std::unique_ptr<WindowsStartupService> m_startup;
    std::unique_ptr<WindowsTaskbarPinService> m_taskbarPin;
    std::unique_ptr<EmbeddedAgentService> m_embeddedAgent;
    std::unique_ptr<CacheHelper> m_cache;
    std::unique_ptr<PcDataService> m_pcData;
    std::unique_ptr<PcCatalogService> m_pcCatalog;
    // Held by its interface type; the constructor puts a DocumentActivitySource in it. It stands
    // before the feed that borrows it.
    std::unique_ptr<ActivityCloudSource> m_activitySource;
    std::unique_ptr<ActivityFeedLoader> m_activityFeed;
    std::unique_ptr<NotificationService> m_notifications;
    std::unique_ptr<AlertMonitor> m_alerts;
    std::unique_ptr<DeviceConfig> m_deviceConfig;
    std::unique_ptr<DeviceRegistryService> m_deviceRegistry;
    std::unique_ptr<MobilePrefs> m_mobilePrefs;
    std::unique_ptr<AgentCredentialsService> m_agentCredentials;
    std::unique_ptr<DesktopPairingService> m_pairing;
    std::unique_ptr<OnboardingQuestsService> m_quests;
    // Created early in the constructor body though declared late. It has to stay above
    // m_appLanguage, which keeps a pointer to it.
    std::unique_ptr<VelstromLocale> m_locale;
    std::unique_ptr<AppLanguage> m_appLanguage;
    std::unique_ptr<VelstromToast> m_toasts;
    std::unique_ptr<PcHomeAppearanceStore> m_appearance;
};

} // namespace velstrom
