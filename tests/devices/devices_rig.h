/*
 * Wires the account, storage, agent and pairing services to a devices page model so that a test
 * can run the whole page against addresses it chooses. The services point to one another, so the
 * order of the members is also the order in which they can be built and torn down. Calling open()
 * shows the page and waits for its first load, and the destructor deals with network calls that
 * are still open.
 */
#pragma once

#include "account/agent_credentials_service.h"
#include "account/agent_identity_store.h"
#include "account/desktop_pairing_service.h"
#include "account/device_config.h"
#include "account/device_registry_service.h"
#include "account/devices/devices_page_model.h"
#include "account/mobile_prefs.h"
#include "agent/agent_api.h"
#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/document_store.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "fixtures/dev_cloud_project.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/network_drain.h"
#include "fixtures/test_support.h"
#include "fixtures/toast_log.h"
#include "platform/memory_secret_store.h"
#include "ui/velstrom_toast.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>

#include <memory>

namespace velstrom::testing {

// The devices page over the production services: the cloud at `cloudOrigin`
// (the development cloud, or a refusing address) and the agent at `agentBase`.
struct DevicesRig {
    // Members receive the addresses of members above them. Moving one upwards could hand it an
    // object that is not built yet, and on destruction the model goes before the services it uses.
    QNetworkAccessManager network;
    HttpClient http {&network};
    SystemClock clock;
    Preferences prefs {temporaryPreferencesPath()};
    MemorySecretStore secrets;
    VelstromEnv env;
    CloudEndpoints endpoints;
    CloudAccount account;
    DocumentStore documents;
    BackendFunctions functions;
    AgentIdentityStore identity;
    AgentApi api;
    DeviceConfig deviceConfig {&prefs};
    DeviceRegistryService registry;
    DesktopPairingService pairing;
    AgentCredentialsService credentials {&functions, &account, &identity};
    MobilePrefs mobilePrefs {&prefs};
    VelstromToast toast {VelstromToast::Timings {}};
    ToastLog toasts {&toast};
    DevicesPageModel model;

    static CloudProjectOptions projectFor(const QString &cloudOrigin) { return devCloudProject(cloudOrigin); }

    // The second address given to env refuses connections, so a call to it fails quickly instead
    // of reaching a service. The countdown is passed to the page model and is one second unless a
    // test chooses another.
    DevicesRig(const QString &cloudOrigin, const QString &agentBase,
        std::chrono::milliseconds countdown = std::chrono::milliseconds(1000))
        : env(QUrl(cloudOrigin), QUrl(FakeHttpServer::refusingUrl()), agentBase)
        , endpoints(projectFor(cloudOrigin))
        , account(&http, endpoints, &secrets, &clock)
        , documents(&http, endpoints, &account)
        , functions(&http, &env, &account)
        , identity(&prefs, &secrets, &account)
        , api(&http, &env, &identity)
        , registry(DeviceRegistryService::Deps {&account, &documents, &identity, &env, &deviceConfig, &clock})
        , pairing(&api, agentBase)
        , model(DevicesPageModel::Deps {&registry, &pairing, &credentials, &mobilePrefs, &toast},
              DevicesPageModel::Options {countdown})
    {
        network.setProxy(QNetworkProxy::NoProxy);
    }
    // Runs before any member is destroyed, so open calls end while the client and the services
    // behind them still exist.
    ~DevicesRig() { finishOpenCalls({&network}); }

    // Opens the page and waits for its first load.
    bool open()
    {
        // The spy exists before the page is shown, and wait() needs a change that comes after it
        // is called. That change must leave loading false; after 15 s without one the result is
        // false.
        QSignalSpy loaded(&model, &DevicesPageModel::loadingChanged);
        model.setShown(true);
        return loaded.wait(15000) && !model.loading();
    }

    QString devicePath(const QString &agentId) const
    {
        // The path contains the uid, so sign in first. With uid "u1" and agent "pc-studio" it is
        // "users/u1/devices/pc-studio".
        return QStringLiteral("users/") + account.uid() + QStringLiteral("/devices/") + agentId;
    }
};

inline QString uniqueEmail()
{
    // The counter separates two calls within the same millisecond, which would otherwise give the
    // same address; the time separates one run from the next.
    static int counter = 0;
    return QStringLiteral("devices%1-%2@example.com").arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
}

} // namespace velstrom::testing
