// The device registry, its heartbeat and the post-login bootstrap against the development cloud.
#include "account/post_login_bootstrap.h"
#include "account_cloud_rig.h"
#include "agent/agent_api.h"
#include "agent/notification_service.h"
#include "fixtures/dev_cloud_process.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// The tests below treat a 16-character token as usable and a 15-character one as not, so changing
// the length of these strings changes which token-map entries count.
const QString usableA = QStringLiteral("token-aaaaaaaaaa"); // 16 characters
const QString usableB = QStringLiteral("token-bbbbbbbbbb");
const QString usableC = QStringLiteral("token-cccccccccc");
const QString shortToken = QStringLiteral("token-ddddddddd"); // 15 characters

// Stores online as true whatever the age of seen, so a row built here that lists as offline does
// so because of its age and kind of device, not a stored flag.
QVariantMap deviceRow(const QString &name, const QString &platform, const QString &kind, const QDateTime &seen)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("platform"), platform}, {QStringLiteral("kind"), kind},
        {QStringLiteral("type"), kind}, {QStringLiteral("lastSeenAt"), seen}, {QStringLiteral("online"), true}};
}

QStringList idsOf(const QList<RegisteredDevice> &devices)
{
    QStringList ids;
    for (const RegisteredDevice &device : devices)
        ids.append(device.agentId);
    return ids;
}

// Text is turned away by its type id, because QVariant can convert a QString to a QDateTime and an
// ISO string would pass canConvert alone. The value must come back as a real timestamp, less than
// 60 seconds from the local clock in either direction.
bool nearNow(const QVariant &value)
{
    return value.canConvert<QDateTime>() && value.metaType().id() != QMetaType::QString
        && qAbs(value.toDateTime().secsTo(QDateTime::currentDateTimeUtc())) < 60;
}

} // namespace

// Each test that needs an account builds its own rig, so preferences, secrets and the signed-in
// user do not carry over. The cloud process is shared, hence a test that stops it has to restart
// it before it returns. Rows survive such a restart, which failedRowDeleteChangesNothingLocally
// relies on.
class TestDeviceRegistry : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;

    // A bare duration such as {40ms} sets the heartbeat interval. Tests that pass {1h} rule out
    // timed ticks, so that within the test the heartbeat writes only when it is started.
    std::unique_ptr<AccountCloudRig> signedInRig(DeviceRegistryService::Options options = {})
    {
        auto rig = std::make_unique<AccountCloudRig>(m_cloud.origin(), options);
        rig->signUp();
        return rig;
    }

private Q_SLOTS:
    // Qt Test runs this once before the other slots and skips them if it fails, so no test meets a
    // cloud that did not start.
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void registerWritesThisPcsRow_data()
    {
        QTest::addColumn<QString>("storedAgentId");
        QTest::newRow("no agent id: uid row") << QString();
        QTest::newRow("own agent id") << QStringLiteral("pc-own-agent");
    }

    void registerWritesThisPcsRow()
    {
        QFETCH(QString, storedAgentId);
        auto rig = signedInRig();
        rig->prefs.setString(QStringLiteral("main_pc_name"), QStringLiteral("Studio"));
        if (!storedAgentId.isEmpty())
            rig->prefs.setString(AgentIdentityStore::agentIdKey, storedAgentId);
        const QString rowId = storedAgentId.isEmpty() ? rig->uidRowId() : storedAgentId;
        QCOMPARE(runTask(rig->registry->currentRowId()), rowId);

        runTask(rig->registry->registerDesktopClient());

        const DocumentSnapshot row = rig->read(rig->rowPath(rowId));
        QVERIFY(row.exists);
        QCOMPARE(row.data.value(QStringLiteral("name")).toString(), QStringLiteral("Studio"));
        QCOMPARE(row.data.value(QStringLiteral("agentId")).toString(), rowId);
        for (const char *field : {"platform", "kind", "type"})
            QCOMPARE(row.data.value(QString::fromLatin1(field)).toString(), QStringLiteral("desktop"));
        QCOMPARE(row.data.value(QStringLiteral("relayUrl")).toString(), rig->env.effectiveRelayUrl());
        QCOMPARE(row.data.value(QStringLiteral("online")), QVariant(true));
        QVERIFY2(nearNow(row.data.value(QStringLiteral("lastSeenAt"))), "lastSeenAt is the server's time");
        QCOMPARE(runTask(rig->documents->list(QStringLiteral("users/%1/devices").arg(rig->uid))).size(), 1);
    }

    // Seeds the row with a single extra field. Its survival beside the newly written name shows
    // that registering merges into the document rather than replacing it.
    void registerKeepsOtherClientsFields()
    {
        auto rig = signedInRig();
        const QString path = rig->rowPath(rig->uidRowId());
        runTask(rig->documents->set(path, {{QStringLiteral("agentSecret"), QStringLiteral("kept")}}));
        runTask(rig->registry->registerDesktopClient());
        const DocumentSnapshot row = rig->read(path);
        QCOMPARE(row.data.value(QStringLiteral("agentSecret")).toString(), QStringLiteral("kept"));
        QCOMPARE(row.data.value(QStringLiteral("name")).toString(), QStringLiteral("My PC"));
    }

    // Builds the rig without signUp, so no user is signed in. Both registry calls must return
    // without throwing, and currentRowId answers with an empty string.
    void signedOutWritesNothingAndStartsNoTimer()
    {
        AccountCloudRig rig(m_cloud.origin(), {20ms});
        QSignalSpy ticks(rig.registry.get(), &DeviceRegistryService::heartbeatTick);
        runTask(rig.registry->registerDesktopClient());
        runTask(rig.registry->markCurrentDeviceOffline());
        rig.registry->startPresenceHeartbeat();
        QVERIFY(!rig.registry->heartbeatRunning());
        // Five intervals of 20 ms, enough for a running timer to have ticked. The spy was attached
        // before the start, so it would also have caught an immediate first tick.
        QTest::qWait(100);
        QCOMPARE(ticks.count(), 0);
        QCOMPARE(runTask(rig.registry->currentRowId()), QString());
    }

    void heartbeatWritesRepeatedlyUntilStopped()
    {
        auto rig = signedInRig({40ms});
        const QString path = rig->rowPath(rig->uidRowId());
        QSignalSpy ticks(rig->registry.get(), &DeviceRegistryService::heartbeatTick);
        rig->registry->startPresenceHeartbeat();
        QVERIFY(rig->registry->heartbeatRunning());
        QCOMPARE(ticks.count(), 1); // the first write starts at once
        QVERIFY(rig->waitForOnline(path, true));

        // The false has to be written in each round, because the row is already online from an
        // earlier write and waiting for true would succeed at once.
        for (int round = 0; round < 2; ++round) {
            runTask(rig->documents->setMerge(path, {{QStringLiteral("online"), false}}));
            QVERIFY2(rig->waitForOnline(path, true), "a later tick wrote the row again");
        }
        QVERIFY(ticks.count() >= 3);

        // Starting again replaces the timer rather than adding a second one.
        rig->registry->startPresenceHeartbeat();
        rig->registry->stopPresenceHeartbeat();
        QVERIFY(!rig->registry->heartbeatRunning());
        QTest::qWait(100); // writes already under way settle
        // Taken after the pause, and before the row is set to false, so a write that was still in
        // flight cannot put the row back to true and be mistaken for a new tick.
        const qsizetype ticksAtStop = ticks.count();
        runTask(rig->documents->setMerge(path, {{QStringLiteral("online"), false}}));
        QTest::qWait(200); // five intervals
        QCOMPARE(ticks.count(), ticksAtStop);
        QCOMPARE(rig->read(path).data.value(QStringLiteral("online")), QVariant(false));
    }

    // The row starts online with a time three days old. A fresh lastSeenAt can then only have come
    // from the call, and the kept name shows that the call merges instead of replacing the row.
    void markOfflineWritesServerTime()
    {
        auto rig = signedInRig();
        rig->prefs.setString(AgentIdentityStore::agentIdKey, QStringLiteral("pc-offline"));
        const QString path = rig->rowPath(QStringLiteral("pc-offline"));
        runTask(rig->documents->set(path,
            {{QStringLiteral("online"), true}, {QStringLiteral("name"), QStringLiteral("Kept")},
                {QStringLiteral("lastSeenAt"), QDateTime::currentDateTimeUtc().addDays(-3)}}));

        runTask(rig->registry->markCurrentDeviceOffline());

        const DocumentSnapshot row = rig->read(path);
        QCOMPARE(row.data.value(QStringLiteral("online")), QVariant(false));
        QVERIFY(nearNow(row.data.value(QStringLiteral("lastSeenAt"))));
        QCOMPARE(row.data.value(QStringLiteral("name")).toString(), QStringLiteral("Kept"));
    }

    void listMergesRowsAndPairedPlaceholders()
    {
        auto rig = signedInRig();
        const QDateTime now = rig->clock.now();
        // 100 seconds falls between the two presence limits: a phone is offline from 90 seconds
        // on, while a desktop of this age is still online. That is why phone-1 lists as offline
        // below although its row stores true.
        const QDateTime tie = now.addSecs(-100);
        const QMap<QString, QVariantMap> rows {
            {QStringLiteral("phone-1"),
                deviceRow(QStringLiteral("Pixel"), QStringLiteral("android"), QStringLiteral("phone"), tie)},
            {QStringLiteral("pc-b"),
                deviceRow(QStringLiteral("Beta"), QStringLiteral("desktop"), QStringLiteral("desktop"), tie)},
            {QStringLiteral("pc-a"),
                deviceRow(QStringLiteral("Alpha"), QStringLiteral("desktop"), QStringLiteral("desktop"), tie)},
            {QStringLiteral("pc-new"),
                deviceRow(
                    QStringLiteral("Zed"), QStringLiteral("desktop"), QStringLiteral("desktop"), now.addSecs(-10))},
        };
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            runTask(rig->documents->set(rig->rowPath(it.key()), it.value()));
        // Each entry has its own case: pc-usable has no row and becomes a placeholder, pc-short
        // has no row but a token one character too short and is left out, and pc-a has a row
        // already and must not appear twice.
        rig->setTokenMapText(
            QStringLiteral(R"({"pc-usable":"%1","pc-short":"%2","pc-a":"%3"})").arg(usableA, shortToken, usableB));

        const QList<RegisteredDevice> devices = runTask(rig->registry->listDevices());

        // pc-new is 10 seconds old and leads. Alpha, Beta and Pixel are all 100 seconds old and
        // follow in ascending order, which is the same by name and by id here. The placeholder
        // comes last.
        QCOMPARE(idsOf(devices),
            (QStringList {QStringLiteral("pc-new"), QStringLiteral("pc-a"), QStringLiteral("pc-b"),
                QStringLiteral("phone-1"), QStringLiteral("pc-usable")}));
        const QList<bool> online {
            devices[0].online, devices[1].online, devices[2].online, devices[3].online, devices[4].online};
        QCOMPARE(online, (QList<bool> {true, true, true, false, false}));
        QCOMPARE(devices[1].name, QStringLiteral("Alpha")); // the row wins over its token-map entry
        QCOMPARE(devices[4], RegisteredDevice::pairedPcPlaceholder(QStringLiteral("pc-usable"), relayOrigin));

        // Signed out: only the token map's placeholders.
        runTask(rig->account->signOut());
        // Without the rows, pc-a gets a placeholder of its own. It comes before pc-usable although
        // the token map has them the other way round.
        QCOMPARE(idsOf(runTask(rig->registry->listDevices())),
            (QStringList {QStringLiteral("pc-a"), QStringLiteral("pc-usable")}));
    }

    // The placeholder for this PC is added when no desktop row exists, and it then leads the list
    // even though the two mobile rows carry recent times.
    void desktopListPutsThisPcFirstWithoutADesktopRow()
    {
        auto rig = signedInRig();
        const QDateTime now = rig->clock.now();
        runTask(rig->documents->set(rig->rowPath(QStringLiteral("phone-a")),
            deviceRow(QStringLiteral("A"), QStringLiteral("ios"), QStringLiteral("phone"), now.addSecs(-5))));
        runTask(rig->documents->set(rig->rowPath(QStringLiteral("tablet-b")),
            deviceRow(QStringLiteral("B"), QStringLiteral("android"), QStringLiteral("tablet"), now.addSecs(-1))));

        QList<RegisteredDevice> devices = runTask(rig->registry->listDevicesForDesktop());
        QCOMPARE(idsOf(devices),
            (QStringList {QStringLiteral("this_pc"), QStringLiteral("tablet-b"), QStringLiteral("phone-a")}));
        QCOMPARE(devices.first(), RegisteredDevice::thisPcPlaceholder());

        // The platform is "windows" and not "desktop", and the row still counts as a desktop. With
        // it stored, the placeholder gives way and just the three rows remain.
        runTask(rig->documents->set(rig->rowPath(QStringLiteral("pc-x")),
            deviceRow(QStringLiteral("X"), QStringLiteral("windows"), QStringLiteral("desktop"), now.addSecs(-50))));
        devices = runTask(rig->registry->listDevicesForDesktop());
        QVERIFY(!idsOf(devices).contains(QStringLiteral("this_pc")));
        QCOMPARE(devices.size(), 3);
    }

    // Listing must pass a failed read on as an exception, so that a caller can tell an unreachable
    // cloud from an account without devices. Marking this PC offline is the opposite case and has
    // to return normally.
    void listReadErrorsReachTheCaller()
    {
        auto rig = signedInRig();
        m_cloud.stop();
        // The outcome is only noted here and checked after the restart. A failing QVERIFY returns
        // from the method, and returning early would leave the cloud down for the tests that
        // follow.
        bool threw = false;
        try {
            runTask(rig->registry->listDevices());
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(m_cloud.restart());
        QVERIFY(threw);
        // Going offline swallows the same failure.
        m_cloud.stop();
        runTask(rig->registry->markCurrentDeviceOffline());
        QVERIFY(m_cloud.restart());
    }

    void removeDevice_data()
    {
        QTest::addColumn<QString>("tokenMap");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("expectedActive"); // empty: identity cleared
        QTest::addColumn<QString>("expectedToken");
        QTest::addColumn<QStringList>("expectedKeys");

        // The keys are not in alphabetical order. With "mid" gone the first one written is "zeta",
        // whereas sorted keys would make "alpha" the next active agent.
        const QString map3 = QStringLiteral(R"({"zeta":"%1","mid":"%2","alpha":"%3"})").arg(usableA, usableB, usableC);
        QTest::newRow("active removed: first remaining usable agent")
            << map3 << "mid"
            << "zeta" << usableA << QStringList {QStringLiteral("zeta"), QStringLiteral("alpha")};
        // Just the first remaining entry is considered. It is "short" with a 15-character token,
        // so the identity stays at "mid" with usableB, although "alpha" behind it has a usable
        // token. The map entry for "mid" is dropped all the same.
        QTest::newRow("active removed: first remaining unusable changes nothing")
            << QStringLiteral(R"({"short":"%1","mid":"%2","alpha":"%3"})").arg(shortToken, usableB, usableC) << "mid"
            << "mid" << usableB << QStringList {QStringLiteral("short"), QStringLiteral("alpha")};
        QTest::newRow("last agent removed clears the identity")
            << QStringLiteral(R"({"mid":"%1"})").arg(usableB) << "mid" << QString() << QString() << QStringList {};
        QTest::newRow("another agent removed keeps the active one")
            << map3 << "zeta"
            << "mid" << usableB << QStringList {QStringLiteral("mid"), QStringLiteral("alpha")};
    }

    void removeDevice()
    {
        QFETCH(QString, tokenMap);
        QFETCH(QString, removed);
        QFETCH(QString, expectedActive);
        QFETCH(QString, expectedToken);
        QFETCH(QStringList, expectedKeys);

        auto rig = signedInRig();
        rig->setTokenMapText(tokenMap);
        rig->prefs.setString(AgentIdentityStore::agentIdKey, QStringLiteral("mid"));
        rig->prefs.setString(AgentIdentityStore::activeAgentIdKey, QStringLiteral("mid"));
        runTask(rig->secrets.write(AgentIdentityStore::agentTokenKey, usableB));
        runTask(rig->documents->set(rig->rowPath(removed), {{QStringLiteral("name"), QStringLiteral("Gone")}}));
        runTask(rig->documents->set(
            rig->rowPath(QStringLiteral("other")), {{QStringLiteral("name"), QStringLiteral("Kept")}}));

        QVERIFY(runTask(rig->registry->removeDevice(removed)));

        QVERIFY(!rig->read(rig->rowPath(removed)).exists);
        QVERIFY(rig->read(rig->rowPath(QStringLiteral("other"))).exists);
        QCOMPARE(runTask(rig->identity->tokenMapKeys()), expectedKeys);
        if (expectedActive.isEmpty()) {
            QVERIFY(!rig->prefs.contains(AgentIdentityStore::agentIdKey));
            QVERIFY(!rig->prefs.contains(AgentIdentityStore::activeAgentIdKey));
            QVERIFY(!rig->secrets.contains(AgentIdentityStore::agentTokenKey));
            QCOMPARE(rig->tokenMapText(), QStringLiteral("{}"));
        } else {
            QCOMPARE(rig->prefs.string(AgentIdentityStore::activeAgentIdKey), std::optional<QString>(expectedActive));
            QCOMPARE(rig->prefs.string(AgentIdentityStore::agentIdKey), std::optional<QString>(expectedActive));
            QCOMPARE(runTask(rig->identity->agentToken()), std::optional<QString>(expectedToken));
        }
    }

    // A fresh install takes the local agent's id, or the uid-based id when the agent is silent. An
    // older install stays on the row it already wrote, so that no second device appears, unless
    // the agent answers with an id that differs from the stored one.
    void rowIdIsChosenOnceAndKept_data()
    {
        QTest::addColumn<QString>("legacyId"); // "velstrom_agent_id" as an older build left it
        QTest::addColumn<QString>("localAgent"); // empty: the local agent does not answer
        QTest::addColumn<bool>("registeredBefore");
        QTest::addColumn<QString>("expected"); // "uid": the uid-based id

        QTest::newRow("fresh install: the local agent's id") << QString() << "pc-local" << false << "pc-local";
        QTest::newRow("fresh install, no agent: the uid row") << QString() << QString() << false << "uid";
        QTest::newRow("older install keeps its uid row") << QString() << "pc-local" << true << "uid";
        QTest::newRow("older install keeps its agent row") << "pc-local"
                                                           << "pc-local" << true << "pc-local";
        // A silent agent cannot contradict the stored id, so "pc-old" stands. In the next row the
        // agent does answer, with "pc-local" against the stored "pc-other", and its answer wins.
        QTest::newRow("older install, agent silent: its row") << "pc-old" << QString() << true << "pc-old";
        QTest::newRow("older id that is another PC's") << "pc-other"
                                                       << "pc-local" << true << "pc-local";
    }

    void rowIdIsChosenOnceAndKept()
    {
        QFETCH(QString, legacyId);
        QFETCH(QString, localAgent);
        QFETCH(bool, registeredBefore);
        QFETCH(QString, expected);

        auto rig = signedInRig();
        // The uid is not known until the rig has signed up, so the data rows use the word "uid"
        // and it is replaced here.
        if (expected == u"uid")
            expected = rig->uidRowId();
        if (!localAgent.isEmpty())
            rig->localAgentId = localAgent;
        rig->registeredBefore = registeredBefore;
        const QString collection = QStringLiteral("users/%1/devices").arg(rig->uid);
        if (registeredBefore) {
            // The row the older build wrote under its id rule.
            const QString oldRow = legacyId.isEmpty() ? rig->uidRowId() : legacyId;
            rig->prefs.setString(AgentIdentityStore::agentIdKey, legacyId);
            runTask(rig->documents->set(rig->rowPath(oldRow), {{QStringLiteral("online"), false}}));
        }

        runTask(rig->registry->registerDesktopClient());
        QCOMPARE(runTask(rig->registry->currentRowId()), expected);
        QCOMPARE(rig->prefs.string(AgentIdentityStore::deviceRowIdKey), std::optional<QString>(expected));
        QCOMPARE(rig->read(rig->rowPath(expected)).data.value(QStringLiteral("online")), QVariant(true));
        // With "pc-other" stored and "pc-local" expected, the other PC's row stays beside the new
        // one, so the count of one is not asserted for that case.
        if (legacyId.isEmpty() || legacyId == expected) // the older row carried on, no second row
            QCOMPARE(runTask(rig->documents->list(collection)).size(), 1);

        // Chosen once: the agent is not asked again, and another answer changes nothing.
        const int asked = rig->localAgentAsked;
        rig->localAgentId = QStringLiteral("pc-changed");
        runTask(rig->registry->registerDesktopClient());
        QCOMPARE(rig->localAgentAsked, asked);
        QCOMPARE(runTask(rig->registry->currentRowId()), expected);
    }

    // The heartbeat, the offline write and the row id belong to the PC the app runs on, while the
    // active agent may be another PC. The test changes the active agent twice. With an interval of
    // one hour, it calls startPresenceHeartbeat again whenever it needs a new write.
    void switchingAndRemovingPcsLeaveOtherRowsAlone()
    {
        auto rig = signedInRig({1h});
        rig->setTokenMapText(QStringLiteral(R"({"pc-b":"%1","pc-c":"%2"})").arg(usableB, usableC));
        const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-2);
        const QVariantMap beta {{QStringLiteral("name"), QStringLiteral("Beta")},
            {QStringLiteral("relayUrl"), QStringLiteral("http://127.0.0.1:7001")}, {QStringLiteral("online"), false},
            {QStringLiteral("lastSeenAt"), longAgo}};
        QVariantMap gamma = beta;
        gamma.insert(QStringLiteral("name"), QStringLiteral("Gamma"));
        runTask(rig->documents->set(rig->rowPath(QStringLiteral("pc-b")), beta));
        runTask(rig->documents->set(rig->rowPath(QStringLiteral("pc-c")), gamma));
        // Compares fields that a heartbeat aimed at the wrong row would disturb. The stored time
        // is two days old and online is false, so even a write of just those two would be noticed.
        const auto untouched = [&](const QString &id, const QVariantMap &written) {
            const QVariantMap row = rig->read(rig->rowPath(id)).data;
            return row.value(QStringLiteral("name")) == written.value(QStringLiteral("name"))
                && row.value(QStringLiteral("online")) == QVariant(false)
                && row.value(QStringLiteral("relayUrl")) == written.value(QStringLiteral("relayUrl"))
                && row.value(QStringLiteral("lastSeenAt")).toDateTime() == longAgo;
        };

        const QString here = rig->rowPath(rig->uidRowId());
        rig->registry->startPresenceHeartbeat();
        QVERIFY(rig->waitForOnline(here, true));

        // Another PC chosen: the heartbeat still writes this PC's row only.
        QVERIFY(runTask(rig->identity->switchToDevice(QStringLiteral("pc-b"))));
        runTask(rig->documents->setMerge(here, {{QStringLiteral("online"), false}}));
        rig->registry->startPresenceHeartbeat();
        // The result is kept instead of checked at once. If the heartbeat went to pc-b, this wait
        // would fail as well, and the check on pc-b's row has to come first to name the cause.
        const bool hereOnline = rig->waitForOnline(here, true, 2000);
        QVERIFY2(untouched(QStringLiteral("pc-b"), beta), "the chosen PC's row was overwritten");
        QVERIFY2(hereOnline, "the heartbeat left this PC's row");

        // The active PC removed: the pairing moves on to pc-c, whose row stays its own.
        QVERIFY(runTask(rig->registry->removeDevice(QStringLiteral("pc-b"))));
        QVERIFY(!rig->read(rig->rowPath(QStringLiteral("pc-b"))).exists);
        QCOMPARE(runTask(rig->identity->activeAgentId()), std::optional<QString>(QStringLiteral("pc-c")));
        runTask(rig->documents->setMerge(here, {{QStringLiteral("online"), false}}));
        rig->registry->startPresenceHeartbeat();
        QVERIFY(rig->waitForOnline(here, true));
        runTask(rig->registry->markCurrentDeviceOffline());
        QCOMPARE(rig->read(here).data.value(QStringLiteral("online")), QVariant(false));
        QVERIFY2(untouched(QStringLiteral("pc-c"), gamma), "the next PC's row was overwritten");
        QCOMPARE(runTask(rig->registry->currentRowId()), rig->uidRowId());
        rig->registry->stopPresenceHeartbeat();
    }

    // Removal may touch the local state only once the row is deleted. Otherwise a failed delete
    // would leave a row in the cloud whose token is already lost here. The failure is reported as
    // false, not as an exception.
    void failedRowDeleteChangesNothingLocally()
    {
        auto rig = signedInRig();
        const QString map = QStringLiteral(R"({"mid":"%1","zeta":"%2"})").arg(usableB, usableA);
        rig->setTokenMapText(map);
        QVERIFY(runTask(rig->identity->switchToDevice(QStringLiteral("mid"))));
        runTask(rig->documents->set(
            rig->rowPath(QStringLiteral("mid")), {{QStringLiteral("name"), QStringLiteral("Mid")}}));

        m_cloud.stop();
        const bool removed = runTask(rig->registry->removeDevice(QStringLiteral("mid")));
        QVERIFY(m_cloud.restart());

        QVERIFY(!removed);
        QCOMPARE(rig->tokenMapText(), map);
        QCOMPARE(runTask(rig->identity->activeAgentId()), std::optional<QString>(QStringLiteral("mid")));
        QCOMPARE(runTask(rig->identity->agentToken()), std::optional<QString>(usableB));
        QVERIFY(rig->read(rig->rowPath(QStringLiteral("mid"))).exists);
    }

    // The order matters because removeDevice moves on to the first remaining key. QJsonObject
    // returns its keys sorted, which would turn b, a, c into a, b, c.
    void tokenMapKeysKeepTheirWrittenOrder_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("plain") << R"({"b":"1","a":"2","c":"3"})"
                               << QStringList {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")};
        // The nested key "a" must not be listed, the brace and the comma inside strings must not
        // end anything, and the value ending in an escaped backslash is still closed by the quote
        // after it. The escaped last key comes back decoded, as the UTF-8 bytes c3 a9 in the
        // expectation.
        QTest::newRow("spaces, escapes and nested values")
            << " { \"x\\\"y\" : {\"a\":[1,\"}\"]} , \"b,c\":\"v\\\\\" ,\"u\\u00e9\":null } "
            << QStringList {QStringLiteral("x\"y"), QStringLiteral("b,c"), QString::fromUtf8("u\xc3\xa9")};
        QTest::newRow("empty object") << "{}" << QStringList {};
        QTest::newRow("not an object") << R"(["a","b"])" << QStringList {};
        QTest::newRow("not JSON") << R"({"a":)" << QStringList {};
    }

    void tokenMapKeysKeepTheirWrittenOrder()
    {
        QFETCH(QString, json);
        QTEST(AgentIdentityStore::orderedKeys(json), "keys");
    }

    // signOutUser has to stop the heartbeat as well, or a later tick could try to set the row
    // online again. With the user gone, the row is read back through readAsAdmin.
    void signOutMarksOfflineBeforeSigningOut()
    {
        auto rig = signedInRig({1h});
        const QString path = rig->rowPath(rig->uidRowId());
        rig->registry->startPresenceHeartbeat();
        QVERIFY(rig->waitForOnline(path, true));

        runTask(rig->registry->signOutUser());

        QVERIFY(!rig->registry->heartbeatRunning());
        QVERIFY(!rig->account->signedIn());
        // Signed out first, the offline write would have been refused.
        QCOMPARE(rig->readAsAdmin(path).value(QStringLiteral("online")), QVariant(false));
    }

    // paused, hidden and detached each stop the heartbeat and mark the row offline, and resumed
    // starts it again. inactive leaves a running heartbeat and an online row as they are.
    void bootstrapFollowsTheLifecycle_data()
    {
        QTest::addColumn<QList<PostLoginBootstrap::Lifecycle>>("states");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("online");
        using L = PostLoginBootstrap::Lifecycle;
        QTest::newRow("paused") << QList<L> {L::paused} << false << false;
        QTest::newRow("hidden") << QList<L> {L::hidden} << false << false;
        QTest::newRow("detached") << QList<L> {L::detached} << false << false;
        QTest::newRow("hidden then resumed") << QList<L> {L::hidden, L::resumed} << true << true;
        QTest::newRow("inactive") << QList<L> {L::inactive} << true << true;
    }

    void bootstrapFollowsTheLifecycle()
    {
        QFETCH(QList<PostLoginBootstrap::Lifecycle>, states);
        QFETCH(bool, running);
        QFETCH(bool, online);

        auto rig = signedInRig({1h});
        const QString path = rig->rowPath(rig->uidRowId());
        AgentApi api(&rig->http, &rig->env, rig->identity.get());
        NotificationService notifications(&api);
        auto bootstrap = std::make_unique<PostLoginBootstrap>(rig->registry.get(), &notifications);
        QVERIFY(rig->registry->heartbeatRunning());
        QVERIFY(notifications.initialised());
        QVERIFY(rig->waitForOnline(path, true));

        for (const PostLoginBootstrap::Lifecycle state : states) {
            bootstrap->lifecycleChanged(state);
            // Waiting for the offline write after each of these states keeps it from overlapping
            // with the online write that a following resumed triggers; otherwise either could land
            // last.
            if (state != PostLoginBootstrap::Lifecycle::inactive && state != PostLoginBootstrap::Lifecycle::resumed)
                QVERIFY(rig->waitForOnline(path, false));
        }
        QCOMPARE(rig->registry->heartbeatRunning(), running);
        QVERIFY(rig->waitForOnline(path, online));
        QTest::qWait(150); // a stray offline write would land by now
        QCOMPARE(rig->read(path).data.value(QStringLiteral("online")), QVariant(online));

        // Destroying the bootstrap has to stop the heartbeat, which matters for the cases that end
        // with it still running, since the registry itself lives on.
        bootstrap.reset();
        QVERIFY(!rig->registry->heartbeatRunning());
    }

    // A window that is never shown gives no change of visibility to react to, so the constructor
    // has to look at its state itself. The row must go offline without any call to
    // lifecycleChanged.
    void windowHiddenAtStartCountsAsHidden()
    {
        auto rig = signedInRig({1h});
        const QString path = rig->rowPath(rig->uidRowId());
        runTask(rig->documents->set(path, {{QStringLiteral("online"), true}})); // left online by an earlier run
        QWindow window; // started to the tray: never shown
        PostLoginBootstrap bootstrap(rig->registry.get(), nullptr, &window);
        QVERIFY(!rig->registry->heartbeatRunning());
        QVERIFY(rig->waitForOnline(path, false));
        QTest::qWait(150); // a stray online write would land by now
        QCOMPARE(rig->read(path).data.value(QStringLiteral("online")), QVariant(false));

        window.show();
        QVERIFY(rig->waitForOnline(path, true));
        QVERIFY(rig->registry->heartbeatRunning());
    }

    // Here the window is handed over after construction and is already visible, so the row has to
    // come online as usual. Hiding, showing and minimising then drive the presence without any
    // direct lifecycle call.
    void bootstrapFollowsTheMainWindow()
    {
        auto rig = signedInRig({1h});
        const QString path = rig->rowPath(rig->uidRowId());
        QWindow window;
        window.show();
        PostLoginBootstrap bootstrap(rig->registry.get(), nullptr);
        bootstrap.observeWindow(&window);
        QVERIFY(rig->waitForOnline(path, true));

        window.hide(); // sent to the tray
        QVERIFY(rig->waitForOnline(path, false));
        QVERIFY(!rig->registry->heartbeatRunning());

        window.show();
        QVERIFY(rig->waitForOnline(path, true));
        QVERIFY(rig->registry->heartbeatRunning());

        window.showMinimized();
        QVERIFY(rig->waitForOnline(path, false));
    }
};

// QWindow needs a QGuiApplication, which the guiless variant of this macro would not create.
QTEST_MAIN(TestDeviceRegistry)
#include "test_device_registry.moc"
