// The authentication gate against the development cloud: onboarding on a
// fresh install, the sign-in flow when signed out, and the signed-in shell
// with its per-user pieces.
#include "desktop/auth_gate.h"

#include "account/post_login_bootstrap.h"
#include "desktop/desktop_shell.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/network_drain.h"
#include "onboarding_rig.h"
#include "platform/single_instance_guard.h"

#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("correct-horse");

// The base class is built before the shell, so account is already set when the lambda reads it.
// The two counters stand in for real listeners and record how often the gate starts and stops
// them.
struct GateRig : OnboardingRig {
    explicit GateRig(const QString &origin)
        : OnboardingRig(origin)
        , shell([this] {
            DesktopShell::Deps deps;
            deps.account = account.get();
            return deps;
        }())
    {
    }

    // Each call makes a new gate over the same preferences and account, so a second call acts like
    // the next start of the app. The gate points into this rig and must be destroyed before it.
    // Without a join page, a launch link gives no pending code.
    std::unique_ptr<AuthGate> makeGate(QUrl launchUrl = {}, QUrl joinPage = {})
    {
        AuthGate::Deps deps;
        deps.launchUrl = std::move(launchUrl);
        deps.transferJoinPage = std::move(joinPage);
        deps.prefs = &prefs;
        deps.account = account.get();
        deps.profile = profile.get();
        deps.registry = registry.get();
        deps.notifications = notifications.get();
        deps.shell = &shell;
        // The flow is created without a parent and with default timers; the gate chooses authOnly
        // and supplies the callback that tells it the flow has finished.
        deps.makeFlow = [this](bool authOnly, std::function<void()> onFinished) -> QObject * {
            return new OnboardingFlow(flowDeps(), std::move(onFinished), authOnly);
        };
        deps.startListeners = [this] { ++listenersStarted; };
        deps.stopListeners = [this] { ++listenersStopped; };
        // Short, so that a repeated profile request fits easily into the time a QTRY check waits.
        deps.profileRetry = 50ms;
        return std::make_unique<AuthGate>(std::move(deps));
    }

    DesktopShell shell;
    int listenersStarted = 0;
    int listenersStopped = 0;
};

// Gives null when the gate holds no flow, which the tests use to check that a flow is gone.
OnboardingFlow *flowOf(const AuthGate &gate)
{
    return qobject_cast<OnboardingFlow *>(gate.flow());
}

} // namespace

// One development cloud serves the whole class, while each test that needs services builds its own
// rig with its own preferences. Accounts stay in that shared cloud between tests, which is why
// every sign-up uses a fresh address.
class TestAuthGate : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;

private Q_SLOTS:
    // If this fails, Qt Test runs none of the test functions, so the others can rely on a cloud
    // origin being there.
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void transferCodeFromLaunchAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code"); // empty: none
        QTest::newRow("join link") << QStringLiteral("https://app.example.com/transfer?c=AB23CD")
                                   << QStringLiteral("AB23CD");
        // The host here is "open" and the path is /Transfer/join, so transfer is matched without
        // regard to case and may be followed by more path.
        QTest::newRow("path in capitals")
            << QStringLiteral("velstrom://open/Transfer/join?c=xyz234") << QStringLiteral("XYZ234");
        // The query decodes to "  k9mn 23 ". The expected K9MN23 shows that the space inside the
        // code is removed as well as those at its ends.
        QTest::newRow("code trimmed, upper case")
            << QStringLiteral("https://h.example/transfer?c=%20%20k9mn%2023%20") << QStringLiteral("K9MN23");
        // In this form transfer is the host of the address and the code is the path, with no query
        // at all.
        QTest::newRow("scheme link") << QStringLiteral("velstrom://transfer/QRST5678") << QStringLiteral("QRST5678");
        // Decodes to ../../users, which must give no code rather than a cleaned-up one.
        QTest::newRow("not a code") << QStringLiteral("https://h.example/transfer?c=..%2F..%2Fusers") << QString();
        QTest::newRow("too short") << QStringLiteral("https://h.example/transfer?c=k9") << QString();
        QTest::newRow("blank code") << QStringLiteral("https://h.example/transfer?c=%20%20") << QString();
        QTest::newRow("no code") << QStringLiteral("https://h.example/transfer?x=1") << QString();
        // The code itself is well formed; it is the path that rules the link out.
        QTest::newRow("other path") << QStringLiteral("https://h.example/join?c=AB12CD") << QString();
        QTest::newRow("transfer only in the query")
            << QStringLiteral("https://h.example/?transfer=1&c=AB") << QString();
        QTest::newRow("no address") << QString() << QString();
    }
    void transferCodeFromLaunchAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, code);
        const std::optional<QString> parsed = AuthGate::transferCodeFrom(QUrl(address));
        QCOMPARE(parsed.value_or(QString()), code);
        // The comparison above cannot tell a missing code from a present but empty one, since both
        // become an empty string. This one requires the optional itself to be empty.
        QCOMPARE(parsed.has_value(), !code.isEmpty());
    }

    // None of these gates is started: the code is taken from the launch link during construction.
    // Lower case in the link becomes upper case in the pending code.
    void transferLinkShowsItsJoinScreenUntilDone()
    {
        GateRig rig(m_cloud.origin());
        const QUrl link(QStringLiteral("https://app.example.com/transfer?c=ab23cdef"));
        const QUrl page(QStringLiteral("qrc:/join.qml"));
        // A build without the join screen keeps the shell.
        QCOMPARE(rig.makeGate(link, {})->pendingTransferCode(), QString());
        std::unique_ptr<AuthGate> gate = rig.makeGate(link, page);
        QCOMPARE(gate->pendingTransferCode(), QStringLiteral("AB23CDEF"));
        QCOMPARE(gate->transferJoinPage(), page);
        QSignalSpy changes(gate.get(), &AuthGate::pendingTransferCodeChanged);
        gate->finishTransferJoin();
        QCOMPARE(gate->pendingTransferCode(), QString());
        QCOMPARE(changes.count(), 1);
        // Finishing again with nothing pending must not signal a change, so the count stays at 1.
        gate->finishTransferJoin();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(
            rig.makeGate(QUrl(QStringLiteral("velstrom://transfer/..%2Fx")), page)->pendingTransferCode(), QString());
    }

    // A transfer link opened while the app runs comes through a second launch.
    void transferLinkFromALaterLaunchBecomesThePendingCode()
    {
        GateRig rig(m_cloud.origin());
        std::unique_ptr<AuthGate> gate = rig.makeGate({}, QUrl(QStringLiteral("qrc:/join.qml")));
        // The process id keeps two test runs on one machine from finding each other's guard.
        const QString name = QStringLiteral("velstrom-gate-test-%1").arg(QCoreApplication::applicationPid());
        SingleInstanceGuard running(name);
        QVERIFY(running.tryBecomePrimary());
        // This is the path under test: a later launch hands its link to the primary guard, whose
        // signal offers it to the gate.
        connect(&running, &SingleInstanceGuard::linkReceived, gate.get(), &AuthGate::offerLaunchUrl);
        QSignalSpy links(&running, &SingleInstanceGuard::linkReceived);
        QSignalSpy changes(gate.get(), &AuthGate::pendingTransferCodeChanged);

        // Not a transfer link, and one whose code is malformed: nothing changes.
        SingleInstanceGuard other(name);
        // Returning false is the expected outcome, because the name is already taken by the
        // running guard; the link is passed on to that one.
        QVERIFY(!other.tryBecomePrimary(500, {}, QUrl(QStringLiteral("velstrom://settings"))));
        QTRY_COMPARE(links.count(), 1);
        SingleInstanceGuard malformed(name);
        QVERIFY(!malformed.tryBecomePrimary(500, {}, QUrl(QStringLiteral("velstrom://transfer/..%2Fx"))));
        QTRY_COMPARE(links.count(), 2);
        // Checked only after both links have arrived. Otherwise a count of 0 could simply mean
        // that nothing had been delivered yet.
        QCOMPARE(changes.count(), 0);

        SingleInstanceGuard joining(name);
        QVERIFY(!joining.tryBecomePrimary(500, {}, QUrl(QStringLiteral("velstrom://transfer?c=ab23cdef"))));
        QTRY_COMPARE(gate->pendingTransferCode(), QStringLiteral("AB23CDEF"));
        // The same link again changes nothing; another one replaces it.
        gate->offerLaunchUrl(QUrl(QStringLiteral("velstrom://transfer/AB23CDEF")));
        // The repeated link is written differently, with the code in the path instead of the
        // query, but yields the same AB23CDEF. The gate therefore compares codes, not addresses,
        // and the only change counted is the first one.
        QCOMPARE(changes.count(), 1);
        SingleInstanceGuard next(name);
        QVERIFY(!next.tryBecomePrimary(500, {}, QUrl(QStringLiteral("velstrom://transfer/XY45ZZ67"))));
        QTRY_COMPARE(gate->pendingTransferCode(), QStringLiteral("XY45ZZ67"));
    }

    // Follows one new user from the first start to the signed-in shell, then starts again on the
    // same preferences.
    void freshInstallOnboardsThenFollowsTheAccount()
    {
        GateRig rig(m_cloud.origin());
        // Settles the account as signed out before the gate starts, so that what follows depends
        // only on the onboarding not being complete.
        runTask(rig.account->restoreSession());
        std::unique_ptr<AuthGate> gate = rig.makeGate();
        QCOMPARE(gate->state(), QStringLiteral("boot"));
        gate->start();
        QCOMPARE(gate->state(), QStringLiteral("onboarding"));
        QCOMPARE(gate->content(), QStringLiteral("flow"));
        OnboardingFlow *flow = flowOf(*gate);
        QVERIFY(flow);
        QCOMPARE(flow->authOnly(), false);
        QCOMPARE(flow->step(), 0);

        // Account created inside the onboarding: the gate keeps the flow until it finishes.
        flow->skip();
        flow->setEmail(uniqueEmail("gate"));
        flow->setPassword(kPassword);
        flow->setConfirm(kPassword);
        runTask(flow->submitEmailAuth());
        QCOMPARE(flow->step(), 6);
        QCOMPARE(gate->content(), QStringLiteral("flow"));
        // The account is signed in by now, yet the per-user pieces must wait until the onboarding
        // is finished.
        QVERIFY(!gate->bootstrap());
        // The account was created without a name, so the shell falls back to "User".
        QCOMPARE(rig.shell.displayName(), QStringLiteral("User"));
        QCOMPARE(rig.shell.email(), rig.account->email());

        QSignalSpy contentChanges(gate.get(), &AuthGate::contentChanged);
        runTask(flow->finishOnboarding());
        QCOMPARE(gate->state(), QStringLiteral("auth"));
        QCOMPARE(gate->onboardingComplete(), std::optional<bool>(true));
        QCOMPARE(gate->content(), QStringLiteral("signedIn")); // the flow loaded the profile on finishing
        QVERIFY(gate->bootstrap());
        QVERIFY(rig.registry->heartbeatRunning());
        QCOMPARE(rig.listenersStarted, 1);
        // The gate may let go of the flow a little after the content changes, so this is waited
        // for with the event loop running instead of being checked at once.
        QTRY_VERIFY(!flowOf(*gate));

        // The next start goes straight to the account.
        std::unique_ptr<AuthGate> nextStart = rig.makeGate();
        // The signed-in gates write this PC's row on their own; that ends with them.
        NetworkDrain drain(rig.nam);
        nextStart->start();
        // Finishing the onboarding was recorded in the shared preferences, so the new gate skips
        // it.
        QCOMPARE(nextStart->state(), QStringLiteral("auth"));
    }

    // Covers a returning user: start while signed in, sign out, then sign in again through the
    // flow the gate offers.
    void signOutShowsSignInAndStopsListeners()
    {
        GateRig rig(m_cloud.origin());
        rig.prefs.setBool(AuthGate::onboardingCompleteKey, true);
        const QString email = uniqueEmail("gate");
        // Signing up also leaves the account signed in, so the gate made below starts with a
        // current user.
        runTask(rig.account->signUp(email, kPassword));
        std::optional<AuthUser> user = rig.account->currentUser();
        QVERIFY(user);
        std::optional<QString> name = QStringLiteral("Sami");
        std::optional<QString> photo;
        runTask(rig.account->updateProfile(name, photo));

        std::unique_ptr<AuthGate> gate = rig.makeGate();
        gate->start();
        QCOMPARE(gate->state(), QStringLiteral("auth"));
        // No profile record yet: the boot screen, then the record is asked for.
        QCOMPARE(gate->content(), QStringLiteral("boot"));
        QVERIFY(gate->bootstrap());
        // The per-user pieces start as soon as the account is known and do not wait for the
        // profile, since the content is still the boot screen here.
        QVERIFY(rig.registry->heartbeatRunning());
        QTRY_COMPARE(gate->content(), QStringLiteral("signedIn"));
        QCOMPARE(rig.profile->profile()->uid, rig.account->uid());
        QCOMPARE(rig.shell.displayName(), QStringLiteral("Sami"));
        QCOMPARE(rig.shell.email(), email);
        QCOMPARE(rig.listenersStarted, 1);
        // Starting with a signed-in user must not pass through a stop first.
        QCOMPARE(rig.listenersStopped, 0);

        runTask(rig.account->signOut());
        // Compared without waiting: the gate has to have switched by the time the sign-out task is
        // done.
        QCOMPARE(gate->content(), QStringLiteral("flow"));
        QCOMPARE(rig.listenersStopped, 1);
        QVERIFY(!gate->bootstrap());
        QVERIFY(!rig.registry->heartbeatRunning());
        OnboardingFlow *flow = flowOf(*gate);
        QVERIFY(flow);
        // The onboarding is already complete, so this flow is limited to signing in and opens
        // directly on the account step in sign-in mode.
        QCOMPARE(flow->authOnly(), true);
        QCOMPARE(flow->step(), 5);
        QCOMPARE(flow->signInMode(), true);
        QCOMPARE(rig.shell.displayName(), QStringLiteral("User"));
        // Nothing of the previous user may stay in the shell after signing out; the name is back
        // to its fallback and the address is empty.
        QCOMPARE(rig.shell.email(), QString());

        // Signing in through that flow hands over to the signed-in content at once.
        flow->setEmail(email);
        flow->setPassword(kPassword);
        runTask(flow->submitEmailAuth());
        QTRY_COMPARE(gate->content(), QStringLiteral("signedIn"));
        // The listeners stopped by the sign-out are started a second time, once per signed-in
        // period.
        QCOMPARE(rig.listenersStarted, 2);
        QVERIFY(gate->bootstrap());
        QTRY_VERIFY(!flowOf(*gate));
    }

    // Until the stored session has been read, the gate cannot know whether anyone is signed in, so
    // it shows neither the sign-in flow nor the shell.
    void pendingAccountStateShowsBoot()
    {
        GateRig rig(m_cloud.origin());
        rig.prefs.setBool(AuthGate::onboardingCompleteKey, true);
        std::unique_ptr<AuthGate> gate = rig.makeGate();
        gate->start(); // the stored session has not been read yet
        QCOMPARE(gate->state(), QStringLiteral("auth"));
        QCOMPARE(gate->content(), QStringLiteral("boot"));
        QVERIFY(!gate->flow());
        // The rig's secret store is in memory and nobody has signed in, so there is no session to
        // restore and the account becomes signed out.
        runTask(rig.account->restoreSession());
        QCOMPARE(gate->content(), QStringLiteral("flow"));
        // The gate calls stopListeners on reaching the signed-out state even though nothing was
        // started, so a real stop callback has to cope with that.
        QCOMPARE(rig.listenersStopped, 1);
        QCOMPARE(rig.listenersStarted, 0);
    }
};

// The test class is defined in a .cpp file, so its moc output has to be included after it; without
// that include the Q_OBJECT members would have no definitions at link time.
QTEST_MAIN(TestAuthGate)
#include "test_auth_gate.moc"
