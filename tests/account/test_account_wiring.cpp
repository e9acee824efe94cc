// The account services as the application assembles them, against the
// development cloud and the agent simulator.
#include "account/agent_identity_store.h"
#include "account/desktop_pairing_service.h"
#include "account/device_registry_service.h"
#include "account_cloud_rig.h"
#include "agent/pc_data_service.h"
#include "agent_sim_process.h"
#include "app/app_context.h"
#include "fixtures/dev_cloud_process.h"

#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

// Both slots share one cloud process, and each signs up under its own unique address. The device
// rows hang below the resulting uid, so the row count in the second slot is not disturbed by the
// first.
class TestAccountWiring : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;

private Q_SLOTS:
    // A failure here makes Qt Test skip the remaining slots, which could not build their endpoints
    // without a running cloud.
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void onlineStatsTouchTheActiveAgentAndPairingUsesTheLocalAgent()
    {
        const QString agentId = QStringLiteral("pc-wired");
        const QString token = QStringLiteral("wired-token-0123456789");
        // The simulator is started with the same id and token that are stored for the app further
        // down. The two sides have to agree for the stats request to be answered as online.
        AgentSimProcess sim({QStringLiteral("--agent-id"), agentId, QStringLiteral("--token"), token});
        const QString simBase = sim.baseUrl();
        QVERIFY2(!simBase.isEmpty(), qPrintable(sim.output()));

        // Starts from the compiled settings and redirects the origins, the cloud endpoints and the
        // local agent to test servers. This has to happen before AppContext is built from them.
        DeploymentSettings deployment = DeploymentSettings::compiledDefaults();
        deployment.appOrigin = QUrl(m_cloud.origin());
        deployment.relayOrigin = QUrl(relayOrigin);
        deployment.cloud = devCloudEndpoints(m_cloud.origin()).options();
        deployment.localAgentBase = QUrl(simBase);
        // The platform parts are owned by unique pointers and move into the context. From then on
        // the test reaches the preferences, secrets and documents through the context, which keeps
        // it on the same objects as the services.
        AppContext::Platform platform;
        platform.preferences = std::make_unique<Preferences>(temporaryPreferencesPath());
        platform.secrets = std::make_unique<MemorySecretStore>();
        platform.clock = std::make_unique<SystemClock>();
        AppContext context(deployment, std::move(platform));

        const QString uid = runTask(context.account().signUp(uniqueEmail(), QStringLiteral("correct-horse"))).uid;
        // The id goes to the preferences and the token to the secret store. No separate active id
        // is written, so this agent id also serves as the active one.
        context.preferences().setString(AgentIdentityStore::agentIdKey, agentId);
        runTask(context.secrets().write(AgentIdentityStore::agentTokenKey, token));
        const QString row = QStringLiteral("users/%1/devices/%2").arg(uid, agentId);
        // A time one day back gives the row a known stale value that the touch has to replace.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
        runTask(context.documents().set(row, {{QStringLiteral("lastSeenAt"), old}}));

        runTask(context.pcData().refresh());
        QCOMPARE(context.pcData().stats().value(QStringLiteral("online")), QJsonValue(true));
        // The touch may reach the cloud after refresh() has finished, so the row is polled for up
        // to five seconds instead of being read once.
        const bool touched = QTest::qWaitFor(
            [&] {
                const QDateTime seen
                    = runTask(context.documents().get(row)).data.value(QStringLiteral("lastSeenAt")).toDateTime();
                // An untouched row stays equal to old and fails. A fresh time lies about 24 hours
                // after old and clears the one-hour margin easily, so small clock differences do
                // not matter.
                return seen > old.addSecs(3600);
            },
            5000);
        QVERIFY2(touched, "an online stats answer reported the active agent as seen");

        const auto code = runTask(context.pairing().fetch());
        QVERIFY(code);
        QCOMPARE(code->agentId, std::optional<QString>(agentId));

        // Registration must land in the row that already exists for the agent. With no PC name
        // stored, the row gets the default "My PC".
        runTask(context.deviceRegistry().registerDesktopClient());
        const DocumentSnapshot written = runTask(context.documents().get(row));
        QCOMPARE(written.data.value(QStringLiteral("online")), QVariant(true));
        QCOMPARE(written.data.value(QStringLiteral("name")).toString(), QStringLiteral("My PC"));
    }

    // No agent id or token is stored, so the id can come only from the simulator behind
    // localAgentBase. Registration has to ask it before it can choose the row name.
    void freshInstallNamesItsRowAfterTheLocalAgent()
    {
        // The millisecond time makes the id differ between runs, so a match cannot come from a
        // fixed default.
        const QString agentId = QStringLiteral("pc-local-%1").arg(QDateTime::currentMSecsSinceEpoch());
        AgentSimProcess sim({QStringLiteral("--agent-id"), agentId});
        const QString simBase = sim.baseUrl();
        QVERIFY2(!simBase.isEmpty(), qPrintable(sim.output()));
        DeploymentSettings deployment = DeploymentSettings::compiledDefaults();
        deployment.appOrigin = QUrl(m_cloud.origin());
        deployment.relayOrigin = QUrl(relayOrigin);
        deployment.cloud = devCloudEndpoints(m_cloud.origin()).options();
        deployment.localAgentBase = QUrl(simBase);
        AppContext::Platform platform;
        platform.preferences = std::make_unique<Preferences>(temporaryPreferencesPath());
        platform.secrets = std::make_unique<MemorySecretStore>();
        platform.clock = std::make_unique<SystemClock>();
        AppContext context(deployment, std::move(platform));

        const QString uid = runTask(context.account().signUp(uniqueEmail(), QStringLiteral("correct-horse"))).uid;
        runTask(context.deviceRegistry().registerDesktopClient());

        const DocumentSnapshot row
            = runTask(context.documents().get(QStringLiteral("users/%1/devices/%2").arg(uid, agentId)));
        QVERIFY(row.exists);
        QCOMPARE(row.data.value(QStringLiteral("agentId")).toString(), agentId);
        // Exactly one row shows that registration did not also create one under some other id.
        QCOMPARE(runTask(context.documents().list(QStringLiteral("users/%1/devices").arg(uid))).size(), 1);
        // The chosen row id is also kept in the preferences, where it must equal the agent id and
        // not a generated value.
        QCOMPARE(context.preferences().string(AgentIdentityStore::deviceRowIdKey), std::optional<QString>(agentId));
    }
};

QTEST_MAIN(TestAccountWiring)
#include "test_account_wiring.moc"
