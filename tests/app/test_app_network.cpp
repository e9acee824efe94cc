// Which traffic may go through a proxy, as the application assembles its clients.
#include "app/app_context.h"
#include "core/clock.h"
#include "core/deployment_settings.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

class TestAppNetwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Cloud, functions, sign-in and update calls follow the system's network
    // settings, a proxy included; agent calls (which carry agent tokens to a
    // PC) always go direct. Loopback peers are reached directly whatever the
    // proxy, so the managers' settings are what shows it here.
    void onlyAgentTrafficBypassesTheProxy()
    {
        AppContext::Platform platform;
        platform.preferences = std::make_unique<Preferences>(temporaryPreferencesPath());
        platform.secrets = std::make_unique<MemorySecretStore>();
        platform.clock = std::make_unique<SystemClock>();
        AppContext context(DeploymentSettings::compiledDefaults(), std::move(platform));

        QCOMPARE(context.network().proxy().type(), QNetworkProxy::DefaultProxy);
        QCOMPARE(context.http().manager(), &context.network());
        QCOMPARE(context.agentHttp().manager()->proxy().type(), QNetworkProxy::NoProxy);
        QVERIFY(context.agentHttp().manager() != &context.network());
    }
};

QTEST_MAIN(TestAppNetwork)
#include "test_app_network.moc"
