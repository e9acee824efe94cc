// The onboarding flow's view-model against the development cloud and the
// agent simulator on loopback.
#include "account/onboarding/mfa_challenge_bridge.h"
#include "account/signin/discord_sign_in_service.h"
#include "account/signin/external_browser.h"
#include "account/signin/google_sign_in_service.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/network_drain.h"
#include "onboarding_rig.h"

#include "agent_sim_process.h"

#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("correct-horse");
// Used both to register the user and to compute the code, so the two sides agree.
const QString kTotpSecret = QStringLiteral("JBDUJ6KNLOQU7WGFHDTLU1RE");

// The user's browser refusing to open: the Discord flow must stop there.
class RefusingBrowser final : public ExternalBrowser {
public:
    // The address is recorded before the refusal, so a test can tell a browser that refused from
    // one that was not asked.
    bool open(const QUrl &url) override
    {
        opened << url;
        return false;
    }
    QList<QUrl> opened;
};

} // namespace

// Each test builds its own rig over the shared cloud process, makes a flow from flowDeps(),
// replaces a dependency where it needs a failure, and compares the flow's state with the rig's
// stores. runTask runs a coroutine to its end, so the next line sees the final state; work started
// through primary() is not awaited and has to be polled for. Users stay in the one cloud for the
// whole run, so tests that register take a fresh address from uniqueEmail. The pages that matter
// here are 3 for the name, 4 for the phone, 5 for the account and 6 for ready.
class TestOnboardingFlow : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    // Held by pointer so that the simulator starts in initTestCase, where a failed start can be
    // reported, and not when the test object is constructed.
    std::unique_ptr<AgentSimProcess> m_sim;
    QString m_simBase;

    // Short intervals let the countdown and the phone poll show their effect within milliseconds.
    // The fixed wait in the phone test is chosen against the 50 ms poll, so change the two
    // together.
    OnboardingFlow::Options fastTimers() const
    {
        OnboardingFlow::Options options;
        options.codeTick = 20ms;
        options.mobilePoll = 50ms;
        return options;
    }

    // Registers the user through the development endpoint and not through rig.account, so the rig
    // stays signed out. An unexpected reply gives an empty id; the callers ignore the id, so a
    // failed registration would show up later as a failed sign-in.
    QString createUser(OnboardingRig &rig, const QString &email, bool withTotp = false)
    {
        QJsonObject body {{QStringLiteral("email"), email}, {QStringLiteral("password"), kPassword}};
        if (withTotp)
            body.insert(QStringLiteral("totpSecret"), kTotpSecret);
        const HttpResponse response = rig.devCall("POST", QStringLiteral("/_dev/users"), body);
        return QJsonDocument::fromJson(response.body).object().value(QStringLiteral("localId")).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        m_sim = std::make_unique<AgentSimProcess>();
        m_simBase = m_sim->baseUrl();
        // An empty base address is how a simulator that did not come up is recognised; its output
        // then becomes the failure message.
        QVERIFY2(!m_simBase.isEmpty(), qPrintable(m_sim->output()));
    }

    void startsFromPreferencesAndMode()
    {
        OnboardingRig rig(m_cloud.origin());
        // The preferences have to be written before the flow is constructed, since the name and
        // language are expected right after construction.
        rig.prefs.setString(OnboardingFlow::userNameKey, QStringLiteral("Layla"));
        rig.prefs.setString(VelstromLocale::preferenceKey, QStringLiteral("ar"));
        OnboardingFlow first(rig.flowDeps(), {}, false);
        QCOMPARE(first.step(), 0);
        QCOMPARE(first.signInMode(), false);
        QCOMPARE(first.name(), QStringLiteral("Layla"));
        QCOMPARE(first.language(), QStringLiteral("ar"));
        QVERIFY(first.showSkip());

        // Page 0 is the lower bound: going back from it changes nothing.
        first.back();
        QCOMPARE(first.step(), 0);
        // Skipping jumps to the account page and leaves the mode alone, so a new user still lands
        // on account creation.
        first.skip();
        QCOMPARE(first.step(), 5);
        QCOMPARE(first.signInMode(), false);
        QVERIFY(!first.showSkip());
        first.back();
        QCOMPARE(first.step(), 4);

        // With the last argument true the flow opens on the account page in sign-in mode, but the
        // user can still switch to creating an account.
        OnboardingFlow signIn(rig.flowDeps(), {}, true);
        // Page 4 asked the (absent) agent for a pairing code; that call ends with the flows.
        NetworkDrain drain(rig.nam);
        QCOMPARE(signIn.step(), 5);
        QCOMPARE(signIn.signInMode(), true);
        QCOMPARE(signIn.primaryLabelKey(), QStringLiteral("sign_in"));
        signIn.toggleMode();
        QCOMPARE(signIn.signInMode(), false);
        QCOMPARE(signIn.primaryLabelKey(), QStringLiteral("create_account"));
    }

    void appearanceAndLanguageChoices()
    {
        OnboardingRig rig(m_cloud.origin());
        OnboardingFlow flow(rig.flowDeps(), {}, false);
        flow.setAppearance(true); // the current one: nothing stored, the notice still shows
        QCOMPARE(rig.darkWrites, 0);
        QVERIFY(flow.appearanceNoticeVisible());
        flow.dismissAppearanceNotice();
        // The notice was dismissed just before, so seeing it again shows that a real change raises
        // it too. Only this change reaches the store: one write in total.
        flow.setAppearance(false);
        QCOMPARE(rig.darkWrites, 1);
        QCOMPARE(rig.dark, false);
        QCOMPARE(flow.isDark(), false);
        QVERIFY(flow.appearanceNoticeVisible());

        // One choice has to arrive in three places: the flow's own value, the live locale and the
        // stored preference that a later flow reads.
        flow.setLanguage(QStringLiteral("ar"));
        QCOMPARE(flow.language(), QStringLiteral("ar"));
        QCOMPARE(rig.locale.locale(), QStringLiteral("ar"));
        QCOMPARE(rig.prefs.string(VelstromLocale::preferenceKey), std::optional<QString>(QStringLiteral("ar")));
        flow.setLanguage(QStringLiteral("en"));
        QCOMPARE(rig.locale.locale(), QStringLiteral("en"));
    }

    void createAccountThroughTheFlow()
    {
        OnboardingRig rig(m_cloud.origin());
        int finished = 0;
        OnboardingFlow flow(
            rig.flowDeps(), [&] { ++finished; }, false);
        flow.goToPage(3);
        QVERIFY(!flow.primaryEnabled());
        // Blanks around the name are dropped before it is stored, and the trimmed form is also
        // what the account later shows as its display name.
        flow.setName(QStringLiteral("  Noor "));
        flow.primary();
        QCOMPARE(rig.prefs.string(OnboardingFlow::userNameKey), std::optional<QString>(QStringLiteral("Noor")));
        QCOMPARE(flow.step(), 4);
        QVERIFY(!flow.primaryEnabled());
        flow.secondary(); // connect later
        QCOMPARE(flow.step(), 5);
        QVERIFY(flow.connectLater());
        // Leaving the phone page stops the poll even though no phone was paired.
        QVERIFY(!flow.mobilePollActive());

        const QString email = uniqueEmail();
        // The blanks must not reach the account: its address is compared with the clean one below.
        flow.setEmail(QStringLiteral(" %1 ").arg(email));
        flow.setPassword(kPassword);
        flow.setConfirm(kPassword);
        QVERIFY(flow.primaryEnabled());
        // The spy is attached after the fields are filled, so its two signals come from the
        // submission alone.
        QSignalSpy busy(&flow, &OnboardingFlow::busyChanged);
        runTask(flow.submitEmailAuth());
        QCOMPARE(busy.count(), 2); // set, then cleared
        QVERIFY2(!flow.hasError(), qPrintable(flow.errorMap().value(QStringLiteral("technical")).toString()));
        QCOMPARE(flow.step(), 6);
        QVERIFY(!flow.busy());

        // The after-authentication steps: display name, registry row, profile record.
        QVERIFY(rig.account->signedIn());
        QCOMPARE(rig.account->email(), email);
        QCOMPARE(rig.account->displayName(), QStringLiteral("Noor"));
        const QString uid = rig.account->uid();
        // The row id is built from the first eight characters of the uid: abcdefghijkl gives
        // users/abcdefghijkl/devices/desktop_abcdefgh.
        const QVariantMap row = rig.readDocument(QStringLiteral("users/%1/devices/desktop_%2").arg(uid, uid.left(8)));
        QCOMPARE(row.value(QStringLiteral("platform")).toString(), QStringLiteral("desktop"));
        QCOMPARE(row.value(QStringLiteral("online")).toBool(), true);
        QVERIFY(rig.profile->profile().has_value());
        QCOMPARE(rig.profile->profile()->uid, uid);
        QCOMPARE(flow.readyTitleKey(), QStringLiteral("ob_ready_title_named"));
        QCOMPARE(flow.readyBodyKey(), QStringLiteral("ob_ready_body_desktop_no_pc"));

        // Reaching the ready page does not mark the onboarding complete. The key stays absent, not
        // false, until finishOnboarding() writes it.
        QVERIFY(!rig.prefs.boolean(OnboardingFlow::completeKey).has_value());
        runTask(flow.finishOnboarding());
        QCOMPARE(rig.prefs.boolean(OnboardingFlow::completeKey), std::optional<bool>(true));
        QCOMPARE(finished, 1);
        QVERIFY(!flow.finishing());
    }

    void failedRegistryWriteIsNoSignInFailure()
    {
        OnboardingRig rig(m_cloud.origin());
        // The account answers; the document store behind the registry does not.
        FakeHttpServer brokenStore;
        // The server must be listening before its base address is used below.
        QVERIFY(brokenStore.listen());
        // No other handler is registered, so each request gets this 503, with code, status and
        // message nested under error.
        brokenStore.setFallback([](const FakeHttpServer::Request &) {
            return FakeHttpServer::Reply::json(503,
                {{QStringLiteral("error"),
                    QJsonObject {{QStringLiteral("code"), 503},
                        {QStringLiteral("status"), QStringLiteral("UNAVAILABLE")},
                        {QStringLiteral("message"), QStringLiteral("down")}}}});
        });
        CloudProjectOptions brokenOptions;
        brokenOptions.apiKey = QStringLiteral("test-key");
        brokenOptions.projectId = QStringLiteral("velstrom-dev");
        brokenOptions.emulatorOrigin = QUrl(brokenStore.baseUrl());
        // The store and the registry are used through raw pointers, so they are declared before
        // the flow and therefore outlive it. The account is still the rig's working one.
        DocumentStore brokenDocuments(&rig.http, CloudEndpoints(brokenOptions), rig.account.get());
        DeviceRegistryService::Deps registryDeps;
        registryDeps.account = rig.account.get();
        registryDeps.documents = &brokenDocuments;
        registryDeps.identity = rig.identity.get();
        registryDeps.env = &rig.env;
        registryDeps.deviceConfig = &rig.config;
        registryDeps.clock = &rig.clock;
        DeviceRegistryService brokenRegistry(registryDeps);
        OnboardingFlow::Deps deps = rig.flowDeps();
        // Only the registry is replaced. The profile service keeps the rig's working store, which
        // is why the profile check at the end can succeed.
        deps.registry = &brokenRegistry;
        OnboardingFlow flow(
            deps, [] {}, false);
        flow.goToPage(5);

        flow.setEmail(uniqueEmail());
        flow.setPassword(kPassword);
        flow.setConfirm(kPassword);
        runTask(flow.submitEmailAuth());

        // Without this check, a flow that never tried to write the row would pass as well.
        QVERIFY(brokenStore.requests().size() >= 1); // the row write was tried
        QVERIFY(rig.account->signedIn());
        QVERIFY2(!flow.hasError(), qPrintable(flow.errorMap().value(QStringLiteral("technical")).toString()));
        QCOMPARE(flow.step(), 6);
        QVERIFY(!flow.busy());
        QVERIFY(rig.profile->profile().has_value()); // the steps after the row still ran
    }

    void failureWhileFinishingStaysOnReady()
    {
        OnboardingRig rig(m_cloud.origin());
        OnboardingFlow flow(
            rig.flowDeps(), [] { throw std::runtime_error("gate refused"); }, false);
        flow.goToPage(6);
        QSignalSpy finishing(&flow, &OnboardingFlow::finishingChanged);
        // runTask passes the exception from the finished callback on to the caller. The flag must
        // still be reset on that path, hence two signals: set, then cleared.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(flow.finishOnboarding()));
        QCOMPARE(finishing.count(), 2);
        QVERIFY(!flow.finishing());
        QCOMPARE(flow.step(), 6);

        // Through the button, the failure ends in the flow too, not in the caller.
        flow.primary();
        // The spy keeps counting: two signals from the first attempt and two from this one.
        // primary() returns before the work is done, so the count is polled.
        QTRY_COMPARE(finishing.count(), 4);
        QVERIFY(!flow.finishing());
        QCOMPARE(flow.step(), 6);
    }

    void phonePageFollowsCodeAndRegistry()
    {
        OnboardingRig rig(m_cloud.origin(), m_simBase);
        // The account must exist first, because the phone rows are written under its uid.
        const QString uid = runTask(rig.account->signUp(uniqueEmail(), kPassword)).uid;
        OnboardingFlow flow(rig.flowDeps(), {}, false, fastTimers());
        flow.goToPage(4);
        QVERIFY(flow.mobilePollActive());
        QTRY_VERIFY(flow.hasPairingCode());
        QVERIFY(!flow.loadingCode());
        // Only a later, smaller value proves that the countdown runs, so the first one is kept for
        // comparison.
        const int firstExpiry = flow.pairingExpiresIn();
        QVERIFY(firstExpiry > 0);
        QTRY_VERIFY(flow.pairingExpiresIn() < firstExpiry); // the code tick counts down
        QVERIFY(!flow.phonePaired());
        QVERIFY(!flow.primaryEnabled());

        // A desktop row does not count as a phone; a phone row written by the phone does.
        rig.writeDocument(QStringLiteral("users/%1/devices/pc-2").arg(uid),
            {{QStringLiteral("platform"), QStringLiteral("desktop")}, {QStringLiteral("name"), QStringLiteral("Den")}});
        // Proving that nothing happens needs a fixed wait, since a polled check would pass at
        // once. At one poll every 50 ms, 150 ms leaves room for about three.
        QTest::qWait(150);
        QVERIFY(!flow.phonePaired());
        rig.writeDocument(QStringLiteral("users/%1/devices/phone-1").arg(uid),
            {{QStringLiteral("platform"), QStringLiteral("android")}, {QStringLiteral("kind"), QStringLiteral("phone")},
                {QStringLiteral("name"), QStringLiteral("Pixel")}});
        // The row is picked up by the poll and not by a push, so the flag turns true some time
        // after the write.
        QTRY_VERIFY_WITH_TIMEOUT(flow.phonePaired(), 3000);
        QVERIFY(flow.primaryEnabled());
        QVERIFY(!flow.connectLater());
        QCOMPARE(flow.readyBodyKey().isEmpty(), false);

        flow.copyCode();
        QCOMPARE(rig.copied, flow.pairingCodeText());
        flow.primary();
        QCOMPARE(flow.step(), 5);
        QVERIFY(!flow.mobilePollActive());
    }

    void unreachableAgentLeavesNoCode()
    {
        OnboardingRig rig(m_cloud.origin()); // the agent base is a closed port
        OnboardingFlow flow(rig.flowDeps(), {}, false, fastTimers());
        flow.goToPage(4);
        // The call has to end normally although nobody answers: an exception would come out of
        // runTask and fail the test. The loading flag must be cleared on this path too, or the
        // page would go on waiting.
        runTask(flow.loadDesktopPairingCode(true));
        QVERIFY(!flow.loadingCode());
        QVERIFY(!flow.hasPairingCode());
    }

    void wrongPasswordKeepsTheFields()
    {
        OnboardingRig rig(m_cloud.origin());
        const QString email = uniqueEmail();
        createUser(rig, email);
        OnboardingFlow flow(rig.flowDeps(), {}, true);
        flow.setEmail(email);
        // Long enough to pass the form checks, so the refusal comes from the cloud.
        flow.setPassword(QStringLiteral("not-the-password"));
        runTask(flow.submitEmailAuth());
        QVERIFY(flow.hasError());
        QCOMPARE(flow.error()->code(), QStringLiteral("VL-AUTH-003"));
        // The local form checks use the same code, VL-AUTH-003, so the title is what tells a
        // refused password from a badly filled form.
        QCOMPARE(flow.error()->title(), QStringLiteral("Wrong email or password"));
        QCOMPARE(flow.email(), email);
        QCOMPARE(flow.password(), QStringLiteral("not-the-password"));
        QCOMPARE(flow.step(), 5);
        QVERIFY(!flow.busy());
        QVERIFY(!rig.account->signedIn());

        // Switching the mode clears the banner.
        flow.toggleMode();
        QVERIFY(!flow.hasError());
        // An e-mail already taken, in create mode.
        flow.setPassword(kPassword);
        // The e-mail field still holds the address registered above. With a matching confirmation
        // the form is complete, and the cloud is the one to refuse it.
        flow.setConfirm(kPassword);
        runTask(flow.submitEmailAuth());
        QCOMPARE(flow.error()->code(), QStringLiteral("VL-AUTH-004"));
    }

    void mfaChallengeFinishesSignIn()
    {
        OnboardingRig rig(m_cloud.origin());
        const QString email = uniqueEmail("totp");
        createUser(rig, email, true);
        OnboardingFlow flow(rig.flowDeps(), {}, true);
        MfaChallengeBridge *prompt = flow.mfaPrompt();
        // Set inside the timer callback and checked after the sign-in, so the test also fails if
        // the prompt was never shown.
        bool sawInvalid = false;
        connect(prompt, &MfaChallengeBridge::openChanged, this, [&] {
            // The signal fires on closing as well; without this check a second answer would be
            // scheduled for a closed prompt.
            if (!prompt->isOpen())
                return;
            // After the dialog has shown, as a user would type.
            QTimer::singleShot(0, prompt, [&] {
                QVERIFY(!prompt->submit(QStringLiteral("12345"))); // too short: stays open
                sawInvalid = prompt->invalidCode() && prompt->isOpen();
                // The code depends on the time, so it is computed at the moment of submitting and
                // not when the test starts.
                QVERIFY(prompt->submit(totpCode(kTotpSecret, QDateTime::currentSecsSinceEpoch())));
            });
        });
        flow.setEmail(email);
        flow.setPassword(kPassword);
        // runTask keeps the event loop turning while the sign-in waits for its code, which is what
        // lets the zero timer answer the prompt.
        runTask(flow.submitEmailAuth());
        QVERIFY(sawInvalid);
        QVERIFY2(!flow.hasError(), qPrintable(flow.errorMap().value(QStringLiteral("title")).toString()));
        QVERIFY(rig.account->signedIn());
        QCOMPARE(rig.account->email(), email);
        QCOMPARE(flow.step(), 6);
        QVERIFY(!flow.busy());
        QVERIFY(!prompt->isOpen());
    }

    void cancelledMfaCountsAsHandled()
    {
        OnboardingRig rig(m_cloud.origin());
        const QString email = uniqueEmail("totp");
        createUser(rig, email, true);
        OnboardingFlow flow(rig.flowDeps(), {}, true);
        MfaChallengeBridge *prompt = flow.mfaPrompt();
        connect(prompt, &MfaChallengeBridge::openChanged, this, [prompt] {
            if (prompt->isOpen())
                QTimer::singleShot(0, prompt, [prompt] { prompt->cancel(); });
        });
        flow.setEmail(email);
        flow.setPassword(kPassword);
        runTask(flow.submitEmailAuth());
        // Cancelling is the user's choice and not an error: no banner, still on the account page,
        // signed out and ready for another try.
        QVERIFY(!flow.hasError());
        QVERIFY(!rig.account->signedIn());
        QCOMPARE(flow.step(), 5);
        QVERIFY(!flow.busy());
    }

    void providerFailuresEndInTheBanner()
    {
        OnboardingRig rig(m_cloud.origin());
        RefusingBrowser browser;
        DiscordSignInService::Deps discordDeps;
        discordDeps.http = &rig.http;
        discordDeps.env = &rig.env;
        discordDeps.account = rig.account.get();
        discordDeps.browser = &browser;
        discordDeps.clock = &rig.clock;
        DiscordSignInService discord(discordDeps);
        // The default config carries no client id, so this service has nothing to sign in with.
        GoogleSignInService google(GoogleSignInService::Config {}, &rig.http, rig.account.get(), &browser);
        OnboardingFlow::Deps deps = rig.flowDeps();
        deps.discord = &discord;
        deps.google = &google;
        OnboardingFlow flow(deps, {}, true);

        runTask(flow.signInWithDiscord());
        QCOMPARE(browser.opened.size(), 1); // a real session was created first
        QCOMPARE(flow.error()->code(), QStringLiteral("VL-AUTH-008"));
        QCOMPARE(flow.error()->title(), QStringLiteral("Discord sign-in did not finish"));
        QVERIFY(!flow.busy());

        runTask(flow.signInWithGoogle()); // no client id in this build
        // Nothing clears the banner between the two attempts, so the second failure has to replace
        // the first.
        QCOMPARE(flow.error()->code(), QStringLiteral("VL-AUTH-002"));
        QCOMPARE(flow.error()->title(), QStringLiteral("Google sign-in is not available here"));
        QVERIFY(!flow.busy());
        QVERIFY(!rig.account->signedIn());
    }

    void closedFlowIgnoresLateAnswers()
    {
        OnboardingRig rig(m_cloud.origin());
        // On the heap, so that it can be deleted while its request is still open.
        auto *flow = new OnboardingFlow(rig.flowDeps(), {}, true);
        flow->setEmail(uniqueEmail());
        flow->setPassword(kPassword);
        // The flow opened in sign-in mode; the switch makes this a sign-up, which also needs the
        // confirmation.
        flow->toggleMode();
        flow->setConfirm(kPassword);
        flow->primary(); // the sign-up is on its way
        // busy is already set when primary() returns, which shows that the delete below lands in
        // the middle of the call.
        QVERIFY(flow->busy());
        delete flow; // the screen closes meanwhile
        QTRY_VERIFY(rig.account->signedIn()); // the account still answers; nothing touches the gone flow
        // Keeps the event loop running a little longer, so that a late step which still used the
        // deleted flow would run inside this test.
        QTest::qWait(200);
    }
};

QTEST_MAIN(TestOnboardingFlow)
#include "test_onboarding_flow.moc"
