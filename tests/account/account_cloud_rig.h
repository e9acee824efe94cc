/*
 * Builds real account, document, identity and registry services over one shared HTTP client, with
 * secrets kept in memory and settings in a temporary file. A test signs up first, then acts
 * through the registry and looks at the result through the document store or the admin reader.
 * What the registry asks of its surroundings, such as the time or the local agent's id, comes from
 * members the test can change. The services hold plain pointers to other members, so the rig's
 * declaration order is part of its design.
 */
#pragma once

// The account services wired to a development cloud on loopback, one signed-up
// user per rig.
#include "account/agent_identity_store.h"
#include "account/device_config.h"
#include "account/device_registry_service.h"
#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "fixtures/dev_cloud_admin.h"
#include "fixtures/dev_cloud_project.h"
#include "fixtures/network_drain.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

namespace velstrom::testing {

inline const QString relayOrigin = QStringLiteral("http://127.0.0.1:9");

inline CloudEndpoints devCloudEndpoints(const QString &origin)
{
    return CloudEndpoints(devCloudProject(origin));
}

// The time separates runs against the same cloud, and the counter separates calls within one
// millisecond: the addresses then end in -1 and -2.
inline QString uniqueEmail()
{
    static int counter = 0;
    return QStringLiteral("registry%1-%2@example.com").arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
}

// Members are destroyed in reverse order, so the services at the end go before the clients, stores
// and clocks they point to. Keep anything a service uses declared above it. The callbacks capture
// this, so the rig has to stay where it was built.
struct AccountCloudRig {
    explicit AccountCloudRig(const QString &origin, DeviceRegistryService::Options options = {})
        : origin(origin)
        , endpoints(devCloudEndpoints(origin))
        , env(QUrl(origin), QUrl(relayOrigin))
    {
        // The account comes first because the other services are handed its pointer.
        account = std::make_unique<CloudAccount>(&http, endpoints, &accountSecrets, &accountClock);
        documents = std::make_unique<DocumentStore>(&http, endpoints, account.get());
        identity = std::make_unique<AgentIdentityStore>(&prefs, &secrets, account.get());
        functions = std::make_unique<BackendFunctions>(&http, &env, account.get());
        DeviceRegistryService::Deps deps;
        deps.account = account.get();
        deps.documents = documents.get();
        deps.identity = identity.get();
        deps.env = &env;
        deps.deviceConfig = &config;
        deps.clock = &clock;
        // Reads the member at the time of the call, so a test can change the answer after
        // construction. The count shows whether and how often the registry asked.
        deps.localAgentId = [this]() -> QCoro::Task<std::optional<QString>> {
            ++localAgentAsked;
            co_return localAgentId;
        };
        deps.registeredBefore = [this] { return registeredBefore; };
        registry = std::make_unique<DeviceRegistryService>(deps, options);
    }
    // Calls still open end while the services exist. A rig that adds
    // services of its own does the same in its destructor, which runs first.
    ~AccountCloudRig() { finishOpenCalls({&nam}); }

    // Call this before rowPath() or uidRowId(), which build on the uid stored here.
    QString signUp()
    {
        uid = runTask(account->signUp(uniqueEmail(), QStringLiteral("correct-horse"))).uid;
        return uid;
    }

    QString rowPath(const QString &rowId) const { return QStringLiteral("users/%1/devices/%2").arg(uid, rowId); }
    // A uid of "abcdefgh1234" gives "desktop_abcdefgh".
    QString uidRowId() const { return QStringLiteral("desktop_") + uid.left(8); }

    // Goes through the signed-in account, unlike readAsAdmin().
    DocumentSnapshot read(const QString &path) { return runTask(documents->get(path)); }

    // Reads a document past the security rules (works after sign-out too).
    QVariantMap readAsAdmin(const QString &path) { return admin.readDocument(path); }

    // Polls until the row's "online" field has the wanted value.
    bool waitForOnline(const QString &path, bool wanted, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            // A missing row or field never matches, so waiting for false needs a row that really
            // says false. The time is checked only between reads, so a slow read can run past the
            // limit.
            const DocumentSnapshot row = read(path);
            if (row.exists && row.data.value(QStringLiteral("online")) == QVariant(wanted))
                return true;
            // Keeps the event loop running between reads, so that the services can do the work
            // being waited for.
            QTest::qWait(20);
        }
        return false;
    }

    // Stores the text as it is, without parsing, so a test can also plant malformed JSON.
    void setTokenMapText(const QString &json) { runTask(secrets.write(AgentIdentityStore::agentTokensKey, json)); }
    // A missing entry and an empty one both come back as an empty string.
    QString tokenMapText() { return runTask(secrets.read(AgentIdentityStore::agentTokensKey)).value_or(QString()); }

    QString origin;
    DevCloudAdmin admin {origin};
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    CloudEndpoints endpoints;
    // Kept apart from the store below, so changing the agent tokens does not touch what the
    // account keeps.
    MemorySecretStore accountSecrets;
    MemorySecretStore secrets;
    SystemClock accountClock;
    // Only the registry uses this clock. A test can move it while the account goes on with real
    // time.
    ManualClock clock {QDateTime::currentDateTimeUtc()};
    Preferences prefs {temporaryPreferencesPath()};
    VelstromEnv env;
    DeviceConfig config {&prefs};
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<AgentIdentityStore> identity;
    std::unique_ptr<BackendFunctions> functions;
    std::unique_ptr<DeviceRegistryService> registry;
    QString uid;
    // What the agent on this PC says its id is (none: it does not answer).
    std::optional<QString> localAgentId;
    int localAgentAsked = 0;
    bool registeredBefore = false;
};

} // namespace velstrom::testing
