// The phone link page against the agent simulator: the hub's main phone,
// panels and their poll timer, notifications and chats that grow, and the
// live screen and camera views with remote input.
#include "agent/agent_endpoints.h"
#include "agent/agent_sim_process.h"
#include "fixtures/network_drain.h"
#include "phone_link_rig.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Fast beats so that a test sees several polls without waiting seconds.
PhoneLinkModel::Timings quickTimings()
{
    // The values are positional, so their order must follow the fields of Timings. All of them are
    // far below the seconds-long default intervals checked in oneTimerWithThePanelsInterval.
    return {std::chrono::milliseconds(40), std::chrono::milliseconds(50), std::chrono::milliseconds(60),
        std::chrono::milliseconds(30)};
}

// Fetches the simulator's state anew on each call, so QTRY_COMPARE(inputs(rig).size(), n) polls
// until the requests have arrived. A missing key yields an empty array, which reads as no inputs
// yet.
QJsonArray inputs(PhoneLinkRig &rig)
{
    return rig.simState().value(QStringLiteral("inputs")).toArray();
}

} // namespace

// QTest runs each private slot as a test. Every slot builds its own rig, and where needed its own
// simulator process, so no phones, preferences or inputs carry over from one test to the next.
class TestPhoneLinkOnSim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mainPhoneFallsBackToTheFirstAndIsStored()
    {
        // A refused address is enough here, as the device list comes from rig.phones and not from
        // the agent.
        PhoneLinkRig rig(FakeHttpServer::refusingUrl());
        rig.phones.devices = {FixedPhones::pc(), FixedPhones::phone(u"a"_qs, u"Galaxy"_qs, u"android"_qs),
            FixedPhones::phone(u"b"_qs, u"iPad Air"_qs, u"ipad"_qs)};
        // The stored id matches no device, so loadPhones must pick a replacement: the first phone,
        // "a", and not the PC, although the PC heads the list.
        rig.prefs.setDesktopMainPhoneId(u"gone"_qs);
        runTask(rig.page->loadPhones());
        QVERIFY(!rig.page->loadingPhones());
        QCOMPARE(rig.page->phones().size(), 2); // the PC row is not a phone
        QCOMPARE(rig.page->mainPhone()->agentId, u"a"_qs);
        // The fallback is written back to the preferences, so the stale "gone" does not survive
        // the load.
        QCOMPARE(rig.prefs.desktopMainPhoneId(), std::optional<QString>(u"a"_qs));

        // A stored choice that still exists wins.
        rig.prefs.setDesktopMainPhoneId(u"b"_qs);
        runTask(rig.page->loadPhones());
        QCOMPARE(rig.page->mainPhone()->agentId, u"b"_qs);
    }

    void anIpadGetsTheHubOnly()
    {
        PhoneLinkRig rig(FakeHttpServer::refusingUrl());
        // The iPad comes first and the test stores no choice, so it becomes the main phone even
        // though an Android phone is also there.
        rig.phones.devices = {FixedPhones::phone(u"pad"_qs, u"iPad Air"_qs, u"ipad"_qs),
            FixedPhones::phone(u"a"_qs, u"Galaxy"_qs, u"android"_qs)};
        runTask(rig.page->loadPhones());
        QCOMPARE(rig.page->limitNote(), u"phone_ipad_limited"_qs);
        QVERIFY(!rig.page->mainIsAndroid());
        // A refused open returns false and must leave everything as it was: the hub stays up and
        // no poll timer starts.
        QVERIFY(!rig.page->open(u"notifications"_qs));
        QCOMPARE(rig.page->panelName(), u"hub"_qs);
        QVERIFY(!rig.page->polling());
        QTRY_VERIFY(rig.toasts.any(u"info: This iPadOS device can sync clipboard"_qs));

        // Switching to the Android phone opens the panels; back to the iPad returns to the hub.
        rig.page->chooseMain(u"a"_qs);
        QTRY_VERIFY(rig.toasts.any(u"info: Main device: Galaxy (Android)"_qs));
        QCOMPARE(rig.page->limitNote(), QString());
        QVERIFY(rig.page->open(u"photos"_qs));
        QCOMPARE(rig.page->panelName(), u"photos"_qs);
        // The photos panel is still open at this moment. Choosing a phone that cannot use it has
        // to close it, otherwise a panel would stay up for a device whose open() is refused.
        rig.page->chooseMain(u"pad"_qs);
        QCOMPARE(rig.page->panelName(), u"hub"_qs);
        QCOMPARE(rig.prefs.desktopMainPhoneId(), std::optional<QString>(u"pad"_qs));
    }

    void anIphoneNamesItsSystem()
    {
        PhoneLinkRig rig(FakeHttpServer::refusingUrl());
        rig.phones.devices = {FixedPhones::phone(u"i"_qs, u"iPhone 15"_qs, u"ios"_qs)};
        runTask(rig.page->loadPhones());
        // An iPhone is limited in the same way as an iPad but has its own note key, and its toast
        // says iOS instead of iPadOS.
        QCOMPARE(rig.page->limitNote(), u"phone_ios_limited"_qs);
        QVERIFY(!rig.page->open(u"screen"_qs));
        QTRY_VERIFY(rig.toasts.any(u"info: This iOS device can sync clipboard"_qs));
    }

    void oneTimerWithThePanelsInterval()
    {
        struct Case {
            const char *panel;
            int ms;
        };
        // An interval of 0 means that the panel is not polled. The list ends with notifications
        // again, so that the timer is also seen to start anew after three panels that switched it
        // off.
        const Case cases[] = {{"notifications", 4000}, {"messages", 3000}, {"sms", 5000}, {"calls", 6000},
            {"photos", 0}, {"screen", 0}, {"camera", 0}, {"notifications", 4000}};
        // No timings are passed, so this rig runs with the model's default intervals, which are
        // the ones under test.
        PhoneLinkRig standard(FakeHttpServer::refusingUrl());
        runTask(standard.page->loadPhones());
        for (const Case &c : cases) {
            // Panels are opened one after another without going back to the hub, so each open has
            // to replace the interval of the panel before it.
            QVERIFY(standard.page->open(QString::fromLatin1(c.panel)));
            QCOMPARE(standard.page->pollIntervalMs(), c.ms);
        }
        standard.page->back();
        QCOMPARE(standard.page->panelName(), u"hub"_qs);
        QCOMPARE(standard.page->pollIntervalMs(), 0);
        // Leaving the page stops the timer too.
        standard.page->setShown(true);
        QVERIFY(standard.page->open(u"messages"_qs));
        standard.page->setShown(false);
        QVERIFY(!standard.page->polling());
    }

    void notificationsGrowWhileThePanelIsOpen()
    {
        // The simulator produces a notification about every 60 ms, which gives the poll timer
        // something new to find on nearly every beat.
        AgentSimProcess sim({u"--phone-notify-interval-ms"_qs, u"60"_qs});
        const QString base = sim.baseUrl();
        // An empty address means there is no simulator to talk to, so the test stops here instead
        // of failing later in a confusing way.
        QVERIFY(!base.isEmpty());
        PhoneLinkRig rig(base, quickTimings());
        runTask(rig.page->loadPhones());
        // The spy must exist before the first load. Created later, it could not show that this
        // load emits nothing.
        QSignalSpy arrived(rig.page.get(), &PhoneLinkModel::notificationArrived);
        runTask(rig.page->loadNotifications(false));
        const int first = rig.page->notifications().count();
        // The simulator starts with 8 entries, and more may have been added before the load, hence
        // a lower bound and not an exact count.
        QVERIFY(first >= 8);
        // What was there before the page looked is no news for the overlay line.
        QCOMPARE(arrived.size(), 0);
        QVERIFY(rig.page->open(u"notifications"_qs));
        // Only the poll timer reads the history again.
        QTRY_VERIFY_WITH_TIMEOUT(rig.page->notifications().count() >= first + 3, 10000);
        // Row 0 has to be one of the new arrivals, since its line is looked up among the signals
        // below. This holds only if new notifications go to the top of the list.
        const QVariantMap top = rig.page->notifications().at(0);
        QVERIFY(!top.value(u"app"_qs).toString().isEmpty());
        QCOMPARE(top.value(u"time"_qs).toString().isEmpty(), false);
        // Each new one went to the overlay's line once, as app and "title — body".
        rig.page->back();
        // Going back first ends the polling, so the row count comes to rest. A reload already
        // under way may still land, which is why the comparison is retried.
        QTRY_COMPARE(arrived.size(), rig.page->notifications().count() - first);
        QStringList lines;
        for (const QList<QVariant> &signal : std::as_const(arrived))
            lines.append(signal.at(0).toString() + u": "_qs + signal.at(1).toString());
        const QString title = top.value(u"title"_qs).toString();
        const QString body = top.value(u"body"_qs).toString();
        // An empty body leaves out the dash too, so a notification with only the title "Alarm" is
        // expected as "Alarm".
        const QString expected
            = top.value(u"app"_qs).toString() + u": "_qs + (body.isEmpty() ? title : title + u" \u2014 "_qs + body);
        QVERIFY2(lines.contains(expected), qPrintable(lines.join(u'\n')));

        // Clear empties the history at the agent and here.
        runTask(rig.page->clearNotifications());
        // The simulator keeps producing, so one new entry may slip in between the clear and this
        // check.
        QVERIFY(rig.page->notifications().count() <= 1);
    }

    // The SMS, calls and photos panels load when opened, the SMS and calls
    // panels again on the page's one timer, and back leaves a thread first.
    void smsCallsAndPhotosFollowThePage()
    {
        // Locals are destroyed in reverse order. The cache directory is declared first so that it
        // outlives the photos model, which is given its path.
        QTemporaryDir cache;
        AgentSimProcess sim({u"--phone-delay-ms"_qs, u"20"_qs});
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig agent(base);
        // The deps hold raw pointers to the agent's API and clock, so the agent must be declared
        // before the panels that use them.
        const PhonePanelDeps panels {agent.api.get(), nullptr, &agent.clock, 0.01, cache.path()};
        PhoneSmsModel sms(panels);
        PhoneCallsModel calls(panels);
        PhonePhotosModel photos(panels);
        // The panels' own calls end while they exist.
        NetworkDrain panelCalls(agent.network);
        // The rig gets plain pointers to the three panels and is declared last, so the page is
        // gone before the panels it points to.
        PhoneLinkRig rig(base, quickTimings(), {&sms, &calls, &photos});
        QVERIFY(!sms.shown()); // nothing shows before the page does
        rig.page->setShown(true);
        runTask(rig.page->loadPhones());

        QVERIFY(rig.page->open(u"sms"_qs));
        QTRY_VERIFY(sms.messageCount() > 0);
        sms.openThread(sms.threads()->get(0).value(u"address"_qs).toString());
        // Counted after the thread is opened, so that a change caused by opening it cannot pass
        // for the synced message.
        const int before = sms.messageCount();
        // The request goes straight to the agent and bypasses the SMS model. The model therefore
        // learns of the new message only through its own reloads.
        runTask(agent.api->postFirst(AgentEndpoints::phoneSmsRequest, QJsonValue(QJsonObject {})));
        // The timer's silent reloads bring the synced message.
        QTRY_VERIFY_WITH_TIMEOUT(sms.messageCount() > before, 5000);
        // The first back closes the thread and nothing else: the panel stays sms and keeps
        // polling. Only the second back reaches the hub.
        rig.page->back();
        QVERIFY(!sms.threadOpen());
        QCOMPARE(rig.page->panelName(), u"sms"_qs);
        QVERIFY(rig.page->polling());
        rig.page->back();
        QCOMPARE(rig.page->panelName(), u"hub"_qs);

        QVERIFY(rig.page->open(u"calls"_qs));
        QTRY_VERIFY(calls.calls()->count() > 0);
        QVERIFY(rig.page->open(u"photos"_qs));
        // Photos arriving is not enough. The catalogue request must have ended as well before the
        // total is compared.
        QTRY_VERIFY_WITH_TIMEOUT(!photos.items().isEmpty() && !photos.catalogRequesting(), 10000);
        QCOMPARE(photos.total(), 3000);

        rig.page->setShown(false);
        // Hiding the page reaches all three panels, not just photos, which was the last one
        // opened.
        QVERIFY(!sms.shown() && !calls.shown() && !photos.shown());
    }

    void chatsWithFilters()
    {
        // An interval of 0 keeps the simulator from adding notifications, so the history holds
        // exactly its 8 starting entries and the counts below are stable.
        AgentSimProcess sim({u"--phone-notify-interval-ms"_qs, u"0"_qs});
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        PhoneLinkRig rig(base);
        runTask(rig.page->loadPhones());
        runTask(rig.page->loadNotifications(false));
        QCOMPARE(rig.page->history().size(), 8);
        QVERIFY(rig.page->chatCount() > 0);
        QVERIFY(rig.page->chatCount() < 8); // Gmail and the calendar are no chats

        QStringList chips;
        for (const QVariant &chip : rig.page->chips())
            chips.append(chip.toMap().value(u"value"_qs).toString());
        QVERIFY(chips.contains(u"all"_qs));
        QVERIFY(chips.contains(u"WhatsApp"_qs));
        QVERIFY(chips.contains(u"Discord"_qs));
        QVERIFY(chips.contains(u"other"_qs));
        // A chip for a named app appears only if a chat of that app is in the history, and there
        // is none from TikTok.
        QVERIFY(!chips.contains(u"TikTok"_qs));

        rig.page->setFilter(u"Discord"_qs);
        QCOMPARE(rig.page->chats().count(), 1);
        const QVariantMap discord = rig.page->chats().at(0);
        QCOMPARE(discord.value(u"headline"_qs).toString(), u"#general"_qs);
        QCOMPARE(discord.value(u"sender"_qs).toString(), u"Sam"_qs);
        QCOMPARE(discord.value(u"body"_qs).toString(), u"gg, one more round?"_qs);
        QCOMPARE(discord.value(u"badge"_qs).toString(), u"D"_qs);

        // Without this fallback the list would be empty, with no chip selected to explain why.
        rig.page->setFilter(u"TikTok"_qs); // not shown: back to all
        QCOMPARE(rig.page->filter(), u"all"_qs);
        QCOMPARE(rig.page->chats().count(), rig.page->chatCount());
    }

    void screenFramesTapsSwipesAndLeaving()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        PhoneLinkRig rig(base);
        rig.page->setShown(true);
        // The test makes no loadPhones call: showing the page loads the phones, and open() needs
        // that result.
        QTRY_VERIFY(!rig.page->loadingPhones());
        QVERIFY(rig.page->open(u"screen"_qs));
        PhoneLiveFrameModel &screen = rig.page->screen();
        // 33 ms is 1000 / 30 rounded, about 30 frames a second.
        QCOMPARE(screen.intervalMs(), 33);
        runTask(screen.setStreaming(true));
        QVERIFY(screen.active());
        QTRY_VERIFY(rig.toasts.any(u"info: Keep the phone unlocked with this feature on"_qs));
        QTRY_VERIFY(screen.hasFrame());
        QCOMPARE(screen.frameSize(), QSizeF(1080, 2400));
        const quint64 firstSerial = screen.frameSerial();
        // A serial that has risen by three proves that frames keep coming, which hasFrame() alone
        // would not.
        QTRY_VERIFY(screen.frameSerial() >= firstSerial + 3);

        // A click in a 1000 x 1000 view: the picture is 450 wide with 275 px bars.
        screen.dragStarted(QPointF(500, 250));
        // dragEnded gets the view size but no point. The end is the last dragMoved position, or
        // the start if there was no move. Here x is (500 - 275) / 450 = 0.5 and y is 250 / 1000 =
        // 0.25.
        screen.dragEnded(QSizeF(1000, 1000));
        QTRY_COMPARE(inputs(rig).size(), 1);
        QJsonObject tap = inputs(rig).at(0).toObject();
        QCOMPARE(tap.value(u"type"_qs).toString(), u"tap"_qs);
        QCOMPARE(tap.value(u"x"_qs).toDouble(), 0.5);
        QCOMPARE(tap.value(u"y"_qs).toDouble(), 0.25);

        // A click on the bar sends nothing; a drag is a swipe; the side buttons are keys.
        screen.dragStarted(QPointF(100, 500));
        screen.dragEnded(QSizeF(1000, 1000));
        // Only the first and last points count: y runs from 900 / 1000 = 0.9 to 100 / 1000 = 0.1,
        // and the stop at 700 leaves no trace in the request.
        screen.dragStarted(QPointF(500, 900));
        screen.dragMoved(QPointF(500, 700));
        screen.dragMoved(QPointF(500, 100));
        screen.dragEnded(QSizeF(1000, 1000));
        screen.sideButton(false);
        screen.sideButton(true);
        QTRY_COMPARE(inputs(rig).size(), 4);
        // Each input is its own request: they may arrive in any order.
        const QJsonArray sent = inputs(rig);
        QJsonObject swipe;
        QStringList types;
        // Starts at 1 because entry 0 is the tap checked above, which had arrived before these
        // three were sent.
        for (int i = 1; i < sent.size(); ++i) {
            const QJsonObject input = sent.at(i).toObject();
            types.append(input.value(u"type"_qs).toString());
            if (types.last() == u"swipe"_qs)
                swipe = input;
        }
        types.sort();
        // Sorting makes the comparison independent of arrival order. A tap sent from the bar would
        // show up here as an unexpected type.
        QCOMPARE(types, (QStringList {u"back"_qs, u"home"_qs, u"swipe"_qs}));
        QCOMPARE(swipe.value(u"x"_qs).toDouble(), 0.5);
        QCOMPARE(swipe.value(u"y"_qs).toDouble(), 0.9);
        QCOMPARE(swipe.value(u"x2"_qs).toDouble(), 0.5);
        QCOMPARE(swipe.value(u"y2"_qs).toDouble(), 0.1);
        QCOMPARE(swipe.value(u"duration_ms"_qs).toInt(), 280);

        // With control off nothing is sent.
        screen.setControlEnabled(false);
        screen.dragStarted(QPointF(500, 500));
        screen.dragEnded(QSizeF(1000, 1000));
        screen.sendKey(u"recents"_qs); // the buttons still work
        QTRY_COMPARE(inputs(rig).size(), 5);
        // The key is sent after the disabled click, so finding it as the fifth entry shows that
        // the click added none.
        QCOMPARE(inputs(rig).at(4).toObject().value(u"type"_qs).toString(), u"recents"_qs);

        // Leaving the page switches the stream off at the phone.
        rig.page->setShown(false);
        QVERIFY(!screen.active());
        QVERIFY(!screen.hasFrame());
        // The model drops its state at once, while the stop still has to travel to the phone, so
        // only the simulator's side needs waiting for.
        QTRY_VERIFY(!rig.simState().value(u"screen"_qs).toObject().value(u"active"_qs).toBool());
        QCOMPARE(rig.simState().value(u"screen"_qs).toObject().value(u"stops"_qs).toInt(), 1);
        // And no fetch runs afterwards.
        const int served = rig.simState().value(u"screen"_qs).toObject().value(u"served"_qs).toInt();
        // 150 ms covers more than four intervals of 33 ms, long enough for a fetch loop that is
        // still running to raise the served count.
        QTest::qWait(150);
        QCOMPARE(rig.simState().value(u"screen"_qs).toObject().value(u"served"_qs).toInt(), served);
    }

    void backToTheHubStopsTheStream()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        PhoneLinkRig rig(base);
        runTask(rig.page->loadPhones());
        QVERIFY(rig.page->open(u"camera"_qs));
        runTask(rig.page->camera().setStreaming(true));
        QTRY_VERIFY(rig.page->camera().hasFrame());
        // The page was not shown in this test, so the stop must come from back() itself and not
        // from setShown(false).
        rig.page->back();
        QTRY_COMPARE(rig.simState().value(u"camera"_qs).toObject().value(u"stops"_qs).toInt(), 1);
    }

    void cameraSettings()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        PhoneLinkRig rig(base);
        runTask(rig.page->loadPhones());
        QVERIFY(rig.page->open(u"camera"_qs));
        PhoneLiveFrameModel &camera = rig.page->camera();
        // 1000 / 15 = 66.7, rounded to 67 ms.
        QCOMPARE(camera.intervalMs(), 67); // 15 fps
        runTask(camera.setStreaming(true));
        QTRY_VERIFY(camera.hasFrame());
        QCOMPARE(camera.frameSize(), QSizeF(1280, 720));
        QTRY_VERIFY(camera.virtualCamLine().startsWith(u"Virtual cam: OBS Virtual Camera (running)"_qs));

        // Only the changed key is passed. The interval must follow the new rate: 1000 / 7 = 142.9,
        // rounded to 143 ms.
        runTask(camera.changeSetting(QJsonObject {{u"fps"_qs, 7}}));
        QCOMPARE(camera.fps(), 7);
        QCOMPARE(camera.intervalMs(), 143);
        // A turned camera delivers portrait frames; the size is measured again.
        camera.setOrientation(90);
        // The orientation is set at once, but the new size is known only when a turned frame
        // arrives, so that check is retried.
        QCOMPARE(camera.orientation(), 90);
        QTRY_COMPARE(camera.frameSize(), QSizeF(720, 1280));
        runTask(camera.changeSetting(QJsonObject {{u"facing"_qs, u"back"_qs}}));
        QCOMPARE(camera.facing(), u"back"_qs);

        // The agent refuses a bad setting: the toast says so.
        runTask(camera.changeSetting(QJsonObject {{u"fps"_qs, 99}}));
        QTRY_VERIFY(rig.toasts.any(u"error: Could not update camera settings"_qs));
        runTask(camera.setStreaming(false));
        QVERIFY(!camera.active());
    }

    void anUnreachableAgentFailsTheStart()
    {
        PhoneLinkRig rig(FakeHttpServer::refusingUrl());
        runTask(rig.page->loadPhones());
        QVERIFY(rig.page->open(u"screen"_qs));
        // The task must finish even though the start fails. Afterwards the view is neither active
        // nor busy, and the error is kept in the model as well as shown as a toast.
        runTask(rig.page->screen().setStreaming(true));
        QVERIFY(!rig.page->screen().active());
        QVERIFY(!rig.page->screen().busy());
        QCOMPARE(rig.page->screen().error(), u"Could not reach agent"_qs);
        QTRY_VERIFY(rig.toasts.any(u"error: Could not reach agent"_qs));
    }
};

// Sets up a Qt application object for the whole run. The network calls and timers of these tests
// depend on its event dispatching.
QTEST_MAIN(TestPhoneLinkOnSim)
#include "test_phone_link_on_sim.moc"
