// Access requests and device credentials through the development cloud's backend functions.
#include "account/agent_credentials_service.h"
#include "account_cloud_rig.h"
#include "fixtures/dev_cloud_process.h"

#include <QJsonDocument>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

// All slots share one cloud process and one growing request log, so call counts are compared with
// a baseline taken inside the slot and never with absolute numbers.
class TestAgentCredentialsService : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    QString m_log; // the server's request log so far (reading it consumes it)

    // Plants a pending request for the rig's user, which must be signed up first because its uid
    // names the owner. The owner is inserted last and so replaces any owner_uid in extra. If the
    // reply is not a JSON object with a string id, the result is an empty string, which callers
    // check for.
    QString createAccessRequest(AccountCloudRig &rig, const QJsonObject &extra)
    {
        QJsonObject body = extra;
        body.insert(QStringLiteral("owner_uid"), rig.uid);
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(m_cloud.origin() + QStringLiteral("/_dev/accessRequests"));
        request.headers = {{"Content-Type", "application/json"}};
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const HttpResponse response = runTask(rig.http.send(request));
        return QJsonDocument::fromJson(response.body).object().value(QStringLiteral("id")).toString();
    }

    // How many requests reached one backend function so far (from the server's request log).
    int callsTo(const QString &function)
    {
        // New output is appended to what was read before, so the count covers the whole life of
        // the server. Without this, calls logged before an earlier read would vanish from later
        // counts.
        m_log += m_cloud.errorOutput();
        // The closing space marks the end of the path, so a function whose name merely begins with
        // the same text is not counted.
        return int(m_log.count(QStringLiteral("POST /api/") + function + QLatin1Char(' ')));
    }

    // Waits until the server has logged `count` calls, then a little longer for strays.
    bool settleCalls(const QString &function, int count)
    {
        // Waiting for at least the count lets an excess call end the wait too; the exact
        // comparison afterwards then rejects it. When the expected count equals the baseline the
        // wait ends at once, and the short pause that follows is the window in which an unwanted
        // call can show up.
        const bool reached = QTest::qWaitFor([&] { return callsTo(function) >= count; }, 5000);
        QTest::qWait(100); // the log pipe is read by the event loop
        return reached && callsTo(function) == count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        DevCloudProcess::Options options;
        options.extraArguments = {QStringLiteral("--verbose")};
        QVERIFY2(m_cloud.start(options), qPrintable(m_cloud.errorOutput()));
    }

    // Follows two requests from creation to answer. They are posted with snake_case fields such as
    // requester_name and come back from the service in camelCase, as requesterName.
    void accessRequestsAreListedAndResolved()
    {
        AccountCloudRig rig(m_cloud.origin());
        rig.signUp();
        AgentCredentialsService service(rig.functions.get(), rig.account.get(), rig.identity.get());
        QVERIFY(runTask(service.listAccessRequests()).isEmpty());

        const QString first = createAccessRequest(rig,
            {{QStringLiteral("requester_name"), QStringLiteral("Nina")},
                {QStringLiteral("requester_email"), QStringLiteral("nina@example.com")},
                {QStringLiteral("device_name"), QStringLiteral("Pixel 8")}});
        // This one has a requester name only, so the other fields are not needed for a request to
        // be listed.
        const QString second = createAccessRequest(rig, {{QStringLiteral("requester_name"), QStringLiteral("Omar")}});
        QVERIFY(!first.isEmpty() && !second.isEmpty());

        const QList<QJsonObject> requests = runTask(service.listAccessRequests());
        QCOMPARE(requests.size(), 2);
        // The request created first is expected at index 0, so the order of the list is part of
        // what is checked.
        QCOMPARE(requests[0].value(QStringLiteral("id")).toString(), first);
        QCOMPARE(requests[0].value(QStringLiteral("requesterName")).toString(), QStringLiteral("Nina"));
        QCOMPARE(requests[0].value(QStringLiteral("deviceName")).toString(), QStringLiteral("Pixel 8"));

        // The result tells whether the answer was recorded, not whether access was granted:
        // refusing the second request also yields true. Either answer takes the request off the
        // pending list.
        QVERIFY(runTask(service.resolveAccessRequest(true, first)));
        QVERIFY(runTask(service.resolveAccessRequest(false, second)));
        QVERIFY(runTask(service.listAccessRequests()).isEmpty());
        // Already answered (409) and unknown ids (404) are failures.
        QVERIFY(!runTask(service.resolveAccessRequest(true, first)));
        QVERIFY(!runTask(service.resolveAccessRequest(true, QStringLiteral("no-such-request"))));
    }

    // Each row breaks one precondition and keeps the other: an empty id while signed in, and a
    // usable id while signed out.
    void refusalsWithoutACall_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("requestId");
        QTest::newRow("empty id") << true << QString();
        QTest::newRow("signed out") << false << QStringLiteral("some-id");
    }

    void refusalsWithoutACall()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, requestId);
        AccountCloudRig rig(m_cloud.origin());
        rig.signUp();
        // Created before any sign-out, so there is a request that could be listed. The signed-in
        // row then sees 1, while the signed-out row sees 0 although the request still exists on
        // the server.
        const QString pending = createAccessRequest(rig, {{QStringLiteral("requester_name"), QStringLiteral("Ari")}});
        if (!signedIn)
            runTask(rig.account->signOut());
        AgentCredentialsService service(rig.functions.get(), rig.account.get(), rig.identity.get());
        // Other slots may already have added resolve calls to the log, so the number is taken here
        // and must be unchanged after the refusal.
        const int resolveCalls = callsTo(QStringLiteral("resolveDeviceAccessRequest"));

        QVERIFY(!runTask(service.resolveAccessRequest(true, requestId)));
        QCOMPARE(runTask(service.listAccessRequests()).size(), signedIn ? 1 : 0);
        QCOMPARE(callsTo(QStringLiteral("resolveDeviceAccessRequest")), resolveCalls);
        QVERIFY(!pending.isEmpty());
    }

    void unreachableBackendGivesEmptyAndFalse()
    {
        AccountCloudRig rig(m_cloud.origin());
        rig.signUp();
        // Same account, but functions at a closed port.
        VelstromEnv deadEnv(QUrl(QStringLiteral("http://127.0.0.1:9")), QUrl(relayOrigin));
        BackendFunctions deadFunctions(&rig.http, &deadEnv, rig.account.get());
        AgentCredentialsService service(&deadFunctions, rig.account.get(), rig.identity.get());
        // A failed transport gives an empty list, the same answer as having no requests, so a
        // caller cannot tell the two apart from the result.
        QVERIFY(runTask(service.listAccessRequests()).isEmpty());
        QVERIFY(!runTask(service.resolveAccessRequest(true, QStringLiteral("x"))));
        // Nothing is compared for these two calls; their tasks simply have to finish with the
        // backend out of reach.
        runTask(service.touchSeen());
        runTask(service.removeForAgent(QStringLiteral("pc-1")));
    }

    void touchSeenUpdatesTheActiveAgentsRow()
    {
        AccountCloudRig rig(m_cloud.origin());
        rig.signUp();
        AgentCredentialsService service(rig.functions.get(), rig.account.get(), rig.identity.get());
        const QString touch = QStringLiteral("touchDeviceSeen");
        const QString path = rig.rowPath(QStringLiteral("pc-active"));
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
        runTask(rig.documents->set(path, {{QStringLiteral("lastSeenAt"), old}}));

        // No active agent: no call at all.
        const int before = callsTo(touch);
        runTask(service.touchSeen());
        QVERIFY(settleCalls(touch, before));

        // The two ids differ on purpose. A touch aimed at the plain agent id would go to pc-other
        // and leave the seeded time of pc-active two days old.
        rig.prefs.setString(AgentIdentityStore::agentIdKey, QStringLiteral("pc-other"));
        rig.prefs.setString(AgentIdentityStore::activeAgentIdKey, QStringLiteral("pc-active"));
        runTask(service.touchSeen());
        QVERIFY(settleCalls(touch, before + 1));
        const QDateTime seen = rig.read(path).data.value(QStringLiteral("lastSeenAt")).toDateTime();
        // The seeded time is 172800 seconds back, so an unchanged value is far outside the 60
        // seconds allowed for delays and clock differences.
        QVERIFY2(qAbs(seen.secsTo(QDateTime::currentDateTimeUtc())) < 60, qPrintable(seen.toString(Qt::ISODate)));
    }

    void removeForAgentDropsTheSecret()
    {
        AccountCloudRig rig(m_cloud.origin());
        rig.signUp();
        AgentCredentialsService service(rig.functions.get(), rig.account.get(), rig.identity.get());
        const QString remove = QStringLiteral("removeDeviceSecret");
        const QString path = rig.rowPath(QStringLiteral("pc-gone"));
        // The name is stored beside the secret to show that removal deletes one field and leaves
        // the rest of the row in place.
        runTask(rig.documents->set(path,
            {{QStringLiteral("agentSecret"), QStringLiteral("s3cret")},
                {QStringLiteral("name"), QStringLiteral("PC")}}));

        const int before = callsTo(remove);
        // A null id is dropped before any request is made, so the count must stay at the baseline.
        runTask(service.removeForAgent(QString()));
        QVERIFY(settleCalls(remove, before));

        runTask(service.removeForAgent(QStringLiteral("pc-gone")));
        QVERIFY(settleCalls(remove, before + 1));
        const DocumentSnapshot row = rig.read(path);
        QVERIFY(!row.data.contains(QStringLiteral("agentSecret")));
        QCOMPARE(row.data.value(QStringLiteral("name")).toString(), QStringLiteral("PC"));

        // Signed out, the same id causes no further call: the count stays at the one call made
        // while signed in.
        runTask(rig.account->signOut());
        runTask(service.removeForAgent(QStringLiteral("pc-gone")));
        QVERIFY(settleCalls(remove, before + 1));
    }
};

QTEST_GUILESS_MAIN(TestAgentCredentialsService)
#include "test_agent_credentials_service.moc"
