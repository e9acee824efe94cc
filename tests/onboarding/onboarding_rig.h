/*
 * Builds the account, registry, pairing and profile services as one object graph, pointed at a
 * cloud origin and an agent address chosen by the caller. The constructor makes the services in
 * dependency order, and later ones take raw pointers to earlier ones and to the rig's own value
 * members. flowDeps() hands those same objects to an onboarding flow, so a test and its flow work
 * on one shared state. The admin helper is built from the origin alone and acts beside the
 * signed-in account. A rig has to outlive every flow or gate made from it.
 */
#pragma once

// The onboarding's services wired to a development cloud (and optionally an
// agent simulator) on loopback.
#include "account/agent_identity_store.h"
#include "account/desktop_pairing_service.h"
#include "account/device_config.h"
#include "account/device_registry_service.h"
#include "account/onboarding/onboarding_flow.h"
#include "account/signin/mfa_service.h"
#include "agent/agent_api.h"
#include "agent/notification_service.h"
#include "cloud/cloud_account.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "fixtures/dev_cloud_admin.h"
#include "fixtures/dev_cloud_project.h"
#include "fixtures/test_support.h"
#include "fixtures/totp.h"
#include "platform/memory_secret_store.h"
#include "social/profile_service.h"
#include "ui/velstrom_toast.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <memory>

namespace velstrom::testing {

inline QString uniqueEmail(const char *prefix = "onboard")
{
    static int counter = 0;
    return QStringLiteral("%1%2-%3@example.com")
        .arg(QLatin1String(prefix))
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(++counter);
}

struct OnboardingRig {
    explicit OnboardingRig(const QString &cloudOrigin, const QString &agentBase = QStringLiteral("http://127.0.0.1:9"))
        : origin(cloudOrigin)
        , endpoints(devCloudProject(cloudOrigin))
        , env(QUrl(cloudOrigin), QUrl(QStringLiteral("http://127.0.0.1:9")), agentBase)
    {
        // Every address here is on loopback, so a proxy configured on the machine must not be
        // applied; this is set before any service can send a request.
        nam.setProxy(QNetworkProxy::NoProxy);
        // The order below matters: get() on a service that has not been made yet would pass a null
        // pointer on to the next one. The account and the agent identity keep their secrets in two
        // separate stores.
        account = std::make_unique<CloudAccount>(&http, endpoints, &accountSecrets, &clock);
        documents = std::make_unique<DocumentStore>(&http, endpoints, account.get());
        identity = std::make_unique<AgentIdentityStore>(&prefs, &secrets, account.get());
        agentApi = std::make_unique<AgentApi>(&http, &env, identity.get());
        pairing = std::make_unique<DesktopPairingService>(agentApi.get(), env.localAgentBase());
        notifications = std::make_unique<NotificationService>(agentApi.get());
        DeviceRegistryService::Deps deps;
        deps.account = account.get();
        deps.documents = documents.get();
        deps.identity = identity.get();
        deps.env = &env;
        deps.deviceConfig = &config;
        deps.clock = &clock;
        registry = std::make_unique<DeviceRegistryService>(deps);
        profile = std::make_unique<ProfileService>(documents.get(), account.get(), &prefs);
        mfa = std::make_unique<MfaService>(account.get(), &toasts, nullptr);
    }

    // The callbacks capture the rig itself, so the returned deps stop being usable once the rig is
    // gone. darkWrites goes up on every setDark call, even when the value stays the same.
    OnboardingFlow::Deps flowDeps()
    {
        OnboardingFlow::Deps deps;
        deps.account = account.get();
        deps.registry = registry.get();
        deps.pairing = pairing.get();
        deps.profile = profile.get();
        deps.prefs = &prefs;
        deps.locale = &locale;
        deps.toasts = &toasts;
        deps.mfa = mfa.get();
        deps.isDark = [this] { return dark; };
        deps.setDark = [this](bool value) {
            dark = value;
            ++darkWrites;
        };
        deps.copyText = [this](const QString &text) { copied = text; };
        return deps;
    }

    HttpResponse devCall(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        return admin.call(method, path, body);
    }

    // Writes a document past the security rules, as another client would.
    void writeDocument(const QString &path, const QVariantMap &fields) { admin.writeDocument(path, fields); }
    QVariantMap readDocument(const QString &path) { return admin.readDocument(path); }

    // Declared first because admin is initialised from it, and members are initialised in
    // declaration order.
    QString origin;
    DevCloudAdmin admin {origin};
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    CloudEndpoints endpoints;
    VelstromEnv env;
    MemorySecretStore accountSecrets;
    MemorySecretStore secrets;
    SystemClock clock;
    Preferences prefs {temporaryPreferencesPath()};
    DeviceConfig config {&prefs};
    VelstromLocale locale {&prefs, [] { return QStringLiteral("en_US"); }};
    VelstromToast toasts {VelstromToast::Timings {}};
    // The services come after the values they point to. Destruction runs in reverse, so they go
    // first, from mfa back to account, while http, clock, prefs and the secret stores still exist.
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<AgentIdentityStore> identity;
    std::unique_ptr<AgentApi> agentApi;
    std::unique_ptr<DesktopPairingService> pairing;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<DeviceRegistryService> registry;
    std::unique_ptr<ProfileService> profile;
    std::unique_ptr<MfaService> mfa;
    bool dark = true;
    int darkWrites = 0;
    QString copied;
};

} // namespace velstrom::testing
