// The devices page against the agent simulator, a scripted agent on loopback
// and the development cloud.
#include "agent/agent_sim_process.h"
#include "cloud/firestore_value.h"
#include "devices/devices_rig.h"
#include "fixtures/dev_cloud_process.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Scans the model's rows for the id. An id with no row gives an empty map, whose values read as
// empty text and false, so a comparison with false only proves something once the row is known to
// be there.
QVariantMap rowOf(const DevicesPageModel &model, const QString &agentId)
{
    for (const QVariant &row : model.devices()) {
        if (row.toMap().value(u"agentId"_qs).toString() == agentId)
            return row.toMap();
    }
    return {};
}

// Sorted, so the tests do not depend on the model's own row order. Expected lists must be written
// in the same order, as in pc-2, pc-3, phone-2.
QStringList agentIds(const DevicesPageModel &model)
{
    QStringList ids;
    for (const QVariant &row : model.devices())
        ids.append(row.toMap().value(u"agentId"_qs).toString());
    ids.sort();
    return ids;
}

// Puts two spaces between the characters and none at the ends, which is how the card shows a six
// digit code: "123456" becomes "1  2  3  4  5  6".
QString spaced(const QString &code)
{
    QStringList characters;
    for (const QChar c : code)
        characters.append(QString(c));
    return characters.join(u"  "_qs);
}

// Answers like the agent's pairing route, with the lifetime in seconds and a fixed agent id. A
// delay in milliseconds keeps the request open long enough for a test to act while it is still
// running.
FakeHttpServer::Reply codeReply(const QString &code, int expiresIn, int delayMs = 0)
{
    FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(
        200, QJsonObject {{u"code"_qs, code}, {u"expires_in"_qs, expiresIn}, {u"agent_id"_qs, u"a1b2c3d4e5"_qs}});
    reply.delayMs = delayMs;
    return reply;
}

} // namespace

class TestDevicesPageModel : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    // Cloud output gathered over several cloudLog() calls. A test empties it to look only at what
    // is logged from then on.
    QString m_cloudLog;

    QString cloudLog()
    {
        m_cloudLog += m_cloud.errorOutput();
        return m_cloudLog;
    }

    // A fresh account, signed in, with the given registry rows.
    void signUpWithRows(DevicesRig &rig, const QList<std::pair<QString, QVariantMap>> &rows)
    {
        // The cloud is shared by the tests in this class, so each sign-up takes its own e-mail
        // address. It comes before the rows because they are stored for the signed-in account.
        runTask(rig.account.signUp(uniqueEmail(), u"correct-horse"_qs));
        for (const auto &[id, fields] : rows) {
            QVariantMap data = fields;
            // Stamped with the server's time, so the row counts as just seen. The removal test
            // relies on this when it expects phone-1 to be "Online".
            data.insert(u"lastSeenAt"_qs, FieldValue::serverTimestamp());
            runTask(rig.documents.setMerge(rig.devicePath(id), data));
        }
    }

    void postAccessRequest(HttpClient &http, const QJsonObject &body)
    {
        HttpRequest request;
        request.method = "POST";
        // The development route gets no token and takes the owner from the body, so a test can
        // have a request waiting without a second signed-in account.
        request.url = QUrl(m_cloud.origin() + u"/_dev/accessRequests"_qs);
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const HttpResponse response = runTask(http.send(request));
        // A failed QCOMPARE marks the test as failed but returns from this helper only, so the
        // calling test carries on to its own checks.
        QCOMPARE(response.status, 200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        DevCloudProcess::Options options;
        // Verbose output names the requested paths. The removal test searches it for the
        // secret-clearing call.
        options.extraArguments = {u"--verbose"_qs};
        QVERIFY2(m_cloud.start(options), qPrintable(m_cloud.errorOutput()));
    }

    // Takes real codes from a simulator process, while the cloud address refuses connections and
    // the model stays signed out. The first code is kept as a copy, because the refresh replaces
    // the one in the model.
    void codeFromTheSimulatorIsShownCopiedAndRefreshed()
    {
        AgentSimProcess sim({u"--agent-id"_qs, u"sim-pc-4711"_qs});
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        DevicesRig rig(FakeHttpServer::refusingUrl(), base);
        QVERIFY(rig.open());

        const std::optional<DesktopPairingCode> first = rig.model.pairingCode();
        QVERIFY(first);
        QCOMPARE(first->code.size(), 6);
        QCOMPARE(rig.model.displayedCode(), spaced(first->code));
        // Only the first six characters of the agent id are shown, followed by an ellipsis:
        // "sim-pc-4711" becomes "sim-pc…".
        QCOMPARE(rig.model.pcIdText(), u"PC ID: sim-pc…"_qs);
        QVERIFY(rig.model.copyEnabled());
        QVERIFY(rig.model.copyCode());
        QCOMPARE(QGuiApplication::clipboard()->text(), first->code);
        QCOMPARE(rig.toasts.entries.last(), u"success: Code copied"_qs);

        // Signed out: only the placeholder for this PC, nothing to answer.
        QCOMPARE(agentIds(rig.model), QStringList {u"this_pc"_qs});
        QVERIFY(rig.model.accessRequests().isEmpty());
        QCOMPARE(rowOf(rig.model, u"this_pc"_qs).value(u"canRemove"_qs).toBool(), false);

        QSignalSpy refreshed(&rig.model, &DevicesPageModel::refreshingCodeChanged);
        rig.model.requestCodeRefresh();
        // The refreshing state is set before requestCodeRefresh() returns, so these checks need no
        // event loop. They must stay ahead of the wait below, which lets the answer arrive.
        QVERIFY(rig.model.refreshingCode());
        QCOMPARE(rig.model.displayedCode(), u"·  ·  ·  ·  ·  ·"_qs);
        // The placeholder is a full record: it starts at 600 seconds and keeps the agent id, so
        // the PC ID line stays in place while the code is dotted out.
        QCOMPARE(rig.model.pairingCode()->expiresIn, 600);
        QCOMPARE(rig.model.pairingCode()->agentId, std::optional<QString>(u"sim-pc-4711"_qs));
        QVERIFY(!rig.model.copyEnabled());
        QVERIFY(!rig.model.copyCode());
        // wait() counts only signals sent after it starts. The change made inside
        // requestCodeRefresh() is therefore not enough, and this returns on the one that ends the
        // refresh.
        QVERIFY(refreshed.wait(10000));
        QVERIFY(!rig.model.refreshingCode());
        const std::optional<DesktopPairingCode> second = rig.model.pairingCode();
        QVERIFY(second && second->code.size() == 6);
        QVERIFY(second->code != first->code);
        QCOMPARE(rig.toasts.entries.last(), u"success: New pairing code ready"_qs);
    }

    void countdownStopsAtZeroAndOnlyRunsWhileShown()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.on("GET", u"/pairing/code"_qs, codeReply(u"123456"_qs, 3));
        // The last argument shortens the countdown's tick to 5 ms, so the three seconds of this
        // code run out in about 15 ms.
        DevicesRig rig(FakeHttpServer::refusingUrl(), agent.baseUrl(), 5ms);
        QVERIFY(rig.open());
        QVERIFY(rig.model.countdownRunning());
        QTRY_COMPARE_WITH_TIMEOUT(rig.model.pairingCode()->expiresIn, 0, 5000);
        // Created only after zero is reached, so the ticks from 3 down to 0 are not counted. One
        // more change from here on would mean the countdown kept running past its end.
        QSignalSpy changes(&rig.model, &DevicesPageModel::pairingCodeChanged);
        QTest::qWait(50); // ten more ticks
        QCOMPARE(changes.size(), 0);
        QCOMPARE(rig.model.pairingCode()->expiresIn, 0);
        QVERIFY(rig.model.codeExpired());
        QVERIFY(!rig.model.copyEnabled());
        QVERIFY(!rig.model.copyCode());
        QCOMPARE(rig.model.statusText(), u"Code expired — tap refresh"_qs);
        // An expired code stays readable on the card. Only copying is switched off and the status
        // text changed.
        QCOMPARE(rig.model.displayedCode(), u"1  2  3  4  5  6"_qs);

        // The new reply is set up before the page is hidden and shown again, because showing it
        // fetches a code. Dropping below 60 then proves that the countdown also runs for the new
        // code.
        agent.on("GET", u"/pairing/code"_qs, codeReply(u"222222"_qs, 60));
        rig.model.setShown(false);
        QVERIFY(!rig.model.countdownRunning());
        rig.model.setShown(true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.model.pairingCode()->code, u"222222"_qs, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.model.pairingCode()->expiresIn < 60, 5000);
    }

    void refreshIsIgnoredWhileRunningAndStopsQuietlyWhenThePageCloses()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.on("GET", u"/pairing/code"_qs, codeReply(u"111111"_qs, 300));
        // The plain and the refresh address have separate replies. The refresh is held back by 300
        // ms so that the second request below falls into the first one's running time.
        agent.on("GET", u"/pairing/code?refresh=1"_qs, codeReply(u"333333"_qs, 300, 300));
        DevicesRig rig(FakeHttpServer::refusingUrl(), agent.baseUrl());
        QVERIFY(rig.open());

        rig.model.requestCodeRefresh();
        rig.model.requestCodeRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.model.refreshingCode(), 5000);
        // Two calls, one request: the call made during a running refresh is dropped, not queued.
        QCOMPARE(agent.count(u"/pairing/code?refresh=1"_qs), 1);
        QCOMPARE(rig.model.pairingCode()->code, u"333333"_qs);

        // Closed mid-way: no toast, and the placeholder does not stay behind.
        const qsizetype toastsBefore = rig.toasts.entries.size();
        agent.on("GET", u"/pairing/code?refresh=1"_qs, codeReply(u"444444"_qs, 300, 300));
        rig.model.requestCodeRefresh();
        rig.model.setShown(false);
        // Hiding the page does not leave the refreshing state set. The test waits for it to clear
        // before it looks at the toasts, as a late one would otherwise be missed.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.model.refreshingCode(), 5000);
        QCOMPARE(rig.toasts.entries.size(), toastsBefore);
        // U+00B7 is the dot of the placeholder. Which real code remains is left open here; it just
        // must not be the dots.
        QVERIFY(!rig.model.pairingCode()->code.contains(QChar(0x00B7)));
    }

    void unreachableAgentShowsNoCodeAndRefreshFailsWithAToast()
    {
        DevicesRig rig(FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        QVERIFY(rig.open());
        QVERIFY(!rig.model.pairingCode());
        QCOMPARE(rig.model.displayedCode(), u"------"_qs);
        // Having no code at all counts as expired, so the card offers a refresh instead of a
        // countdown.
        QVERIFY(rig.model.codeExpired());
        QVERIFY(!rig.model.refreshingCode());

        QSignalSpy refreshed(&rig.model, &DevicesPageModel::refreshingCodeChanged);
        rig.model.requestCodeRefresh();
        // The dots appear during a refresh even when there was no code before. With nothing to go
        // back to, the failure returns the card to the dashes.
        QCOMPARE(rig.model.displayedCode(), u"·  ·  ·  ·  ·  ·"_qs);
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(rig.model.displayedCode(), u"------"_qs);
        QVERIFY(!rig.model.refreshingCode());
        QVERIFY(rig.toasts.entries.last().startsWith(u"error: Could not refresh code — is the agent running?"_qs));
    }

    // The model counts its views. Here the count goes 1, 2, 1, 0, and the page is hidden only at
    // 0, so a replacement may arrive before the old page has left.
    void aRebuiltPageKeepsTheModelShownUntilTheLastViewLeaves()
    {
        DevicesRig rig(FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        QSignalSpy loaded(&rig.model, &DevicesPageModel::loadingChanged);
        rig.model.viewShown(true); // the page as first built
        // Lets the first load report back before the view count is tested.
        QVERIFY(loaded.wait(10000));
        rig.model.viewShown(true); // its replacement after a language change
        rig.model.viewShown(false); // the old page goes afterwards
        QVERIFY(rig.model.shown());
        QVERIFY(rig.model.countdownRunning());
        rig.model.viewShown(false);
        QVERIFY(!rig.model.shown());
        QVERIFY(!rig.model.countdownRunning());
        rig.model.viewShown(false); // an extra leave never goes below nothing
        // Had the extra leave taken the count to -1, this entry would only bring it back to 0 and
        // the page would stay hidden.
        rig.model.viewShown(true);
        QVERIFY(rig.model.shown());
    }

    void removingAPcClearsItsSecretAndAPhoneDoesNot()
    {
        DevicesRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl());
        signUpWithRows(rig,
            {{u"pc-1"_qs,
                 {{u"name"_qs, u"Gaming Rig"_qs}, {u"platform"_qs, u"windows"_qs}, {u"agentSecret"_qs, u"s3cret"_qs}}},
                {u"phone-1"_qs,
                    {{u"name"_qs, u"Pixel"_qs}, {u"platform"_qs, u"android"_qs}, {u"kind"_qs, u"phone"_qs}}}});
        QVERIFY(rig.open());
        // With a PC in the registry there is no "this_pc" placeholder, unlike in
        // failedLoadKeepsWhatWasShown(), where the account has only a phone.
        QCOMPARE(agentIds(rig.model), (QStringList {u"pc-1"_qs, u"phone-1"_qs}));
        const QVariantMap pc = rowOf(rig.model, u"pc-1"_qs);
        const QVariantMap phone = rowOf(rig.model, u"phone-1"_qs);
        QCOMPARE(pc.value(u"subtitle"_qs).toString(), u"Desktop"_qs);
        // Only a phone can be the main device, so the PC's row does not offer it.
        QCOMPARE(pc.value(u"canSetMain"_qs).toBool(), false);
        QCOMPARE(phone.value(u"subtitle"_qs).toString(), u"Android · Mobile"_qs);
        QCOMPARE(phone.value(u"canSetMain"_qs).toBool(), true);
        QCOMPARE(phone.value(u"statusText"_qs).toString(), u"Online"_qs);

        const QVariantMap confirmPc = rig.model.removeConfirmation(u"pc-1"_qs);
        QCOMPARE(confirmPc.value(u"title"_qs).toString(), u"Remove Gaming Rig?"_qs);
        QCOMPARE(
            confirmPc.value(u"message"_qs).toString(), u"This PC will be removed from your account on all devices."_qs);
        QCOMPARE(rig.model.removeConfirmation(u"phone-1"_qs).value(u"message"_qs).toString(),
            u"This phone will lose access to this PC until it pairs again."_qs);

        // Reads what the cloud has written so far and then drops it, so that the search below can
        // only match output that came after the removal began.
        cloudLog();
        m_cloudLog.clear();
        runTask(rig.model.removeDevice(u"pc-1"_qs));
        // The row goes without a "this_pc" placeholder taking its place.
        QCOMPARE(agentIds(rig.model), QStringList {u"phone-1"_qs});
        QCOMPARE(rig.toasts.entries.last(), u"success: Gaming Rig removed"_qs);
        QVERIFY(!runTask(rig.documents.get(rig.devicePath(u"pc-1"_qs))).exists);
        // The output comes from another process and may arrive after the removal has finished, so
        // the log is read again until the call shows up.
        QTRY_VERIFY_WITH_TIMEOUT(cloudLog().contains(u"/api/removeDeviceSecret"_qs), 3000);

        m_cloudLog.clear();
        runTask(rig.model.removeDevice(u"phone-1"_qs));
        QVERIFY(rig.model.devices().isEmpty());
        QCOMPARE(rig.toasts.entries.last(), u"success: Pixel removed"_qs);
        QVERIFY(!runTask(rig.documents.get(rig.devicePath(u"phone-1"_qs))).exists);
        QVERIFY(!cloudLog().contains(u"removeDeviceSecret"_qs));
    }

    void setMainPhoneIsStoredAndMarked()
    {
        DevicesRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl());
        signUpWithRows(rig,
            {{u"phone-a"_qs, {{u"name"_qs, u"Pixel"_qs}, {u"platform"_qs, u"android"_qs}}},
                {u"phone-b"_qs, {{u"name"_qs, u"iPhone"_qs}, {u"platform"_qs, u"ios"_qs}}},
                {u"pc-9"_qs, {{u"name"_qs, u"Office"_qs}, {u"platform"_qs, u"desktop"_qs}}}});
        QVERIFY(rig.open());
        QVERIFY(!rig.model.mainPhoneId());

        rig.model.setMainPhone(u"phone-b"_qs);
        // setMainPhone() is no task: the choice is stored and the rows are marked by the time it
        // returns.
        QCOMPARE(rig.prefs.string(u"desktop_main_phone_id"_qs), std::optional<QString>(u"phone-b"_qs));
        QCOMPARE(rig.toasts.entries.last(), u"info: Main device: iPhone (iOS)"_qs);
        QCOMPARE(rowOf(rig.model, u"phone-b"_qs).value(u"isMain"_qs).toBool(), true);
        // The phone that is already main no longer offers to become it.
        QCOMPARE(rowOf(rig.model, u"phone-b"_qs).value(u"canSetMain"_qs).toBool(), false);
        QCOMPARE(rowOf(rig.model, u"phone-a"_qs).value(u"isMain"_qs).toBool(), false);

        // A PC is never the main phone.
        rig.model.setMainPhone(u"pc-9"_qs);
        // The call for the PC is ignored, so the earlier choice stays instead of being cleared.
        QCOMPARE(rig.prefs.string(u"desktop_main_phone_id"_qs), std::optional<QString>(u"phone-b"_qs));

        // The next opening reads it back.
        rig.model.setShown(false);
        QVERIFY(rig.open());
        QCOMPARE(rig.model.mainPhoneId(), std::optional<QString>(u"phone-b"_qs));
    }

    void accessRequestsAreAnsweredAndTheListReloads()
    {
        DevicesRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl());
        signUpWithRows(rig, {});
        postAccessRequest(rig.http,
            {{u"owner_email"_qs, rig.account.email()}, {u"requester_name"_qs, u"Nina"_qs},
                {u"requester_email"_qs, u"nina@example.com"_qs}, {u"device_name"_qs, u"Pixel 8"_qs}});
        // Names nothing but the owner, to bring out the fallback texts "Another account" and
        // "Phone".
        postAccessRequest(rig.http, {{u"owner_email"_qs, rig.account.email()}});
        QVERIFY(rig.open());
        // A copy, because the ids are still needed after the model has reloaded its list. The
        // positions rely on requests being listed in the order they were posted.
        const QVariantList requests = rig.model.accessRequests();
        QCOMPARE(requests.size(), 2);
        const QVariantMap nina = requests.at(0).toMap();
        QCOMPARE(nina.value(u"title"_qs).toString(), u"Nina"_qs);
        QCOMPARE(nina.value(u"subtitle"_qs).toString(), u"nina@example.com · Pixel 8"_qs);
        const QVariantMap anonymous = requests.at(1).toMap();
        QCOMPARE(anonymous.value(u"title"_qs).toString(), u"Another account"_qs);
        QCOMPARE(anonymous.value(u"subtitle"_qs).toString(), u"Phone"_qs);

        runTask(rig.model.resolveAccessRequest(nina.value(u"id"_qs).toString(), true));
        QCOMPARE(rig.toasts.entries.last(), u"success: Access approved"_qs);
        // The task ends only after the list has been reloaded, so the answered request is already
        // gone here.
        QCOMPARE(rig.model.accessRequests().size(), 1);

        runTask(rig.model.resolveAccessRequest(anonymous.value(u"id"_qs).toString(), false));
        QCOMPARE(rig.toasts.entries.last(), u"success: Access denied"_qs);
        QVERIFY(rig.model.accessRequests().isEmpty());

        // Already answered: the backend refuses.
        runTask(rig.model.resolveAccessRequest(nina.value(u"id"_qs).toString(), true));
        // The id comes from the copy above, as the model no longer lists it. The refusal becomes a
        // toast and does not break the task.
        QVERIFY(rig.toasts.entries.last().startsWith(u"error: Could not update access request"_qs));
    }

    void failedRemovalBringsTheCardBack()
    {
        DevicesRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl());
        signUpWithRows(rig,
            {{u"pc-2"_qs, {{u"name"_qs, u"Laptop"_qs}, {u"platform"_qs, u"windows"_qs}}},
                {u"phone-2"_qs, {{u"name"_qs, u"Pixel"_qs}, {u"platform"_qs, u"android"_qs}}}});
        // The PC to remove is the active one, with another paired PC to fall back to.
        const QString tokens = uR"({"pc-2":"token-2222222222","pc-3":"token-3333333333"})"_qs;
        // The map has a token for pc-3, which has no registry row, and it is still listed below.
        // The tokens must be stored before switchToDevice(), since the active token checked at the
        // end is the one from this map.
        QVERIFY(runTask(rig.secrets.write(AgentIdentityStore::agentTokensKey, tokens)));
        QVERIFY(runTask(rig.identity.switchToDevice(u"pc-2"_qs)));
        QVERIFY(rig.open());
        QCOMPARE(agentIds(rig.model), (QStringList {u"pc-2"_qs, u"pc-3"_qs, u"phone-2"_qs}));
        // Created after opening, so the changes made by the load are not counted.
        QSignalSpy changes(&rig.model, &DevicesPageModel::devicesChanged);

        // The cloud goes away after the confirmation: the delete cannot happen.
        m_cloud.stop();
        runTask(rig.model.removeDevice(u"pc-2"_qs));
        // Restarted before the checks, because a failed check leaves the test and the following
        // one needs the cloud too. The document read below also depends on it.
        QVERIFY(m_cloud.restart());
        QCOMPARE(changes.size(), 2); // taken away at once, then brought back
        QCOMPARE(agentIds(rig.model), (QStringList {u"pc-2"_qs, u"pc-3"_qs, u"phone-2"_qs}));
        QVERIFY(rig.toasts.entries.last().startsWith(u"error: Could not remove device"_qs));
        QVERIFY(runTask(rig.documents.get(rig.devicePath(u"pc-2"_qs))).exists);
        // Nothing changed on this PC either: the token, the map and the pairing stay.
        QCOMPARE(runTask(rig.secrets.read(AgentIdentityStore::agentTokensKey)), std::optional<QString>(tokens));
        // Local state may be touched only once the cloud delete has succeeded. Clearing it first
        // would have moved this PC on to pc-3 although pc-2 is still registered.
        QCOMPARE(runTask(rig.identity.activeAgentId()), std::optional<QString>(u"pc-2"_qs));
        QCOMPARE(runTask(rig.identity.agentToken()), std::optional<QString>(u"token-2222222222"_qs));
    }

    void failedLoadKeepsWhatWasShown()
    {
        DevicesRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl());
        signUpWithRows(rig, {{u"phone-x"_qs, {{u"name"_qs, u"Pixel"_qs}, {u"platform"_qs, u"android"_qs}}}});
        postAccessRequest(rig.http, {{u"owner_email"_qs, rig.account.email()}, {u"requester_name"_qs, u"Omar"_qs}});
        QVERIFY(rig.open());
        QCOMPARE(agentIds(rig.model), (QStringList {u"phone-x"_qs, u"this_pc"_qs}));
        QCOMPARE(rig.model.accessRequests().size(), 1);

        m_cloud.stop();
        QSignalSpy loading(&rig.model, &DevicesPageModel::loadingChanged);
        // Called directly because the page is already shown. The failed load still has to run to
        // its end, so the loading flag is cleared as after a good one.
        runTask(rig.model.load());
        QVERIFY(m_cloud.restart());
        QCOMPARE(loading.size(), 2); // set, then cleared
        QVERIFY(!rig.model.loading());
        // Rows and requests are replaced only by a successful answer. Emptying them at the start
        // of a load would make this comparison fail.
        QCOMPARE(agentIds(rig.model), (QStringList {u"phone-x"_qs, u"this_pc"_qs}));
        QCOMPARE(rig.model.accessRequests().size(), 1);
    }
};

// Not the guiless variant: the copy test uses the clipboard, which needs a QGuiApplication.
QTEST_MAIN(TestDevicesPageModel)
#include "test_devices_page_model.moc"
