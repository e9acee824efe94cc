// The whole application in this process, against the development cloud and
// the agent simulator: first run through the onboarding into the shell, sign
// out, and a sign-in that needs the authenticator code. The test works the
// window as a user would: clicks on buttons and typing into fields.
#include "account/device_registry_service.h"
#include "account/onboarding/mfa_challenge_bridge.h"
#include "agent/agent_sim_process.h"
#include "app/account_runtime.h"
#include "app/app_context.h"
#include "app/app_departure.h"
#include "app/assistant_runtime.h"
#include "app/startup_steps.h"
#include "assistant/orvo_screen_model.h"
#include "assistant/orvo_voice_launch.h"
#include "cloud/cloud_account.h"
#include "core/clock.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "desktop/auth_gate.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_tray_service.h"
#include "fixtures/dev_cloud_admin.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/network_drain.h"
#include "fixtures/quick_window_driver.h"
#include "fixtures/test_support.h"
#include "fixtures/totp.h"
#include "platform/memory_secret_store.h"

#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// These QML modules are linked in statically. Each macro pulls its plugin into the executable and
// registers it; without that the linker may drop it and the engine cannot resolve the import.
Q_IMPORT_QML_PLUGIN(Velstrom_AppPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DevicesPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Both sides of the second factor use this one value: the cloud receives it with the new user, and
// the test computes the code to type from it. If the two differed, the right code would be
// refused.
const QString kTotpSecret = QStringLiteral("JBDUJ6KNLOQU7WGFHDTLU1RE");

} // namespace

// Qt Test runs the slots in the order they are declared, and here each one continues from the
// application state the previous one left: the sign-out needs the account made in the first run,
// and the authenticator sign-in types into the page the sign-out opened. A slot moved or run alone
// loses its starting point. Members are destroyed in reverse order, so the application state goes
// before the temporary folder, the agent and the cloud it used.
class TestFirstRunEndToEnd : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud {DevCloudProcess::defaultProgram()};
    std::unique_ptr<AgentSimProcess> m_agent;
    // Carries the process id, such as "pc-e2e-4711". The last test expects the path of the
    // registry row to end with it.
    QString m_agentId;
    // Created only after m_cloud has started, because it is built from the cloud's origin.
    std::unique_ptr<DevCloudAdmin> m_admin;
    QTemporaryDir m_home;
    StartupState m_state;
    // Borrowed from the engine, which owns its root objects. The pointer dangles once
    // cleanupTestCase has reset the engine.
    QQuickWindow *m_window = nullptr;

    // These accessors reach through m_state, which the start-up sequence fills, so they may be
    // used only after it has completed.
    AuthGate &gate() const { return m_state.account->gate(); }
    QObject *flow() const { return gate().flow(); }
    CloudAccount &account() const { return m_state.context->account(); }

    // Not inside a layer that is fading in or out (a disabled button's own opacity does not count).
    static bool settledAncestors(const QQuickItem *item)
    {
        // QQuickItem::opacity() gives an item's own value, not the product along the chain, so
        // each ancestor has to be looked at. The walk starts at the parent to leave the item's own
        // opacity out.
        for (const QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
            if (parent->opacity() < 0.99)
                return false;
        }
        return true;
    }

    // The visible item of that name: layers fading out keep hidden copies.
    QQuickItem *visibleItem(const QString &name) const
    {
        // findChildren matches objectName through the QObject tree and can return several items of
        // the same name. The first one that passes all three checks wins, and null means none is
        // ready for input.
        const auto items = m_window->findChildren<QQuickItem *>(name);
        for (QQuickItem *item : items) {
            // isVisible() already takes hidden ancestors into account but not transparent ones,
            // which is why settledAncestors is asked as well.
            if (item->isVisible() && item->window() && settledAncestors(item))
                return item;
        }
        return nullptr;
    }

    bool waitForItem(const QString &name, int timeoutMs = 5000) const
    {
        // qWaitFor keeps the event loop running, so animations, timers and network replies go on
        // while the condition is polled.
        if (QTest::qWaitFor([&] { return visibleItem(name) != nullptr; }, timeoutMs))
            return true;
        // After a time-out, every item of that name is logged to show what held it back: hidden,
        // transparent or without a size. No log line at all means that no such item exists.
        const auto items = m_window->findChildren<QQuickItem *>(name);
        for (QQuickItem *item : items) {
            qWarning() << name << "visible" << item->isVisible() << "opacity" << item->opacity() << "size"
                       << item->size();
        }
        return false;
    }

    bool click(const QString &name)
    {
        // True means that the click was sent, not that it had an effect, so callers check the
        // resulting step or state themselves.
        if (!waitForItem(name))
            return false;
        // Looked up again after the wait, so the pointer used is for the item visible now.
        QQuickItem *item = visibleItem(name);
        // A disabled item fails at once instead of being waited for. Callers must first bring the
        // page into a state that enables the button.
        if (!item->isEnabled())
            return false;
        clickItem(m_window, item);
        return true;
    }

    bool type(const QString &fieldName, const QString &text)
    {
        if (!waitForItem(fieldName))
            return false;
        QQuickItem *field = visibleItem(fieldName);
        // Key events go to the item with active focus, so the field needs it before any text is
        // sent to the window.
        field->forceActiveFocus();
        // With the old text selected, the first key replaces it. This is how the six-digit code
        // takes the place of "12345" in the challenge dialog.
        QMetaObject::invokeMethod(field, "selectAll");
        typeText(m_window, text);
        // Reading the text back catches lost keys, characters the field refused and old text that
        // was not replaced.
        return field->property("text").toString() == text;
    }

    // -1 stands for "no flow at present". No page has that number, so waitForStep can keep polling
    // while the flow is missing.
    int step() const { return flow() ? flow()->property("step").toInt() : -1; }

    // The comma expression waits 400 ms and then yields true. It is reached only when the step
    // arrived, so a time-out returns false without the extra wait.
    bool waitForStep(int expected, int timeoutMs = 10000) const
    {
        // The page slide settles before the next click lands on the right page.
        return QTest::qWaitFor([&] { return step() == expected; }, timeoutMs) && (QTest::qWait(400), true);
    }

    // This PC's row: a fresh install names it after the local agent.
    QString rowPath() const
    {
        // Needs a signed-in user, since the path contains the uid. A test that signs out must
        // therefore fetch the path beforehand.
        const QString rowId = runTask(m_state.context->deviceRegistry().currentRowId());
        return QStringLiteral("users/%1/devices/%2").arg(account().uid(), rowId);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        m_admin = std::make_unique<DevCloudAdmin>(m_cloud.origin());
        // The process id keeps the agent ids of test runs on the same machine apart.
        m_agentId = QStringLiteral("pc-e2e-%1").arg(QCoreApplication::applicationPid());
        m_agent = std::make_unique<AgentSimProcess>(QStringList {QStringLiteral("--agent-id"), m_agentId});
        const QString agentBase = m_agent->baseUrl();
        QVERIFY(!agentBase.isEmpty());
        // Set before the start-up sequence runs, and different for each process, so that this run
        // does not share its instance name with another.
        qputenv("VELSTROM_INSTANCE_NAME",
            QByteArrayLiteral("velstrom-e2e-") + QByteArray::number(QCoreApplication::applicationPid()));

        // Starting from the compiled defaults keeps every setting that is not replaced below as
        // the application would have it.
        DeploymentSettings deployment = DeploymentSettings::compiledDefaults();
        deployment.appOrigin = QUrl(m_cloud.origin());
        deployment.cloud.emulatorOrigin = QUrl(m_cloud.origin());
        // A loopback address, so the test does not contact a relay outside this machine.
        deployment.relayOrigin = QUrl(QStringLiteral("http://127.0.0.1:9"));
        deployment.localAgentBase = QUrl(agentBase);
        const QString prefsPath = m_home.filePath(QStringLiteral("velstrom.ini"));
        // The cloud and the agent of this test replace the compiled-in development ones.
        m_state.makeContext = [prefsPath, deployment](DeploymentSettings) {
            // The settings passed in are ignored in favour of the captured ones. Both captures are
            // copies because the sequence calls this later, from one of its steps.
            AppContext::Platform platform;
            // The preferences lie in the temporary folder and the secrets only in memory, so no
            // finished onboarding or stored sign-in from elsewhere can turn this into anything but
            // a first run.
            platform.preferences = std::make_unique<Preferences>(prefsPath);
            platform.secrets = std::make_unique<MemorySecretStore>();
            platform.clock = std::make_unique<SystemClock>();
            return std::make_unique<AppContext>(deployment, std::move(platform));
        };

        StartupSequence sequence = buildStartupSequence(m_state);
        // The steps fill m_state with the context, the account, the engine and the desktop, which
        // the accessors above then use. On failure the message names the step and its error.
        const StartupSequence::Outcome outcome = runTask(sequence.run(), 30000);
        QVERIFY2(outcome.completed, qPrintable(outcome.failedStep + QStringLiteral(": ") + outcome.error));
        m_window = qobject_cast<QQuickWindow *>(m_state.engine->rootObjects().constFirst());
        QVERIFY(m_window);
        m_window->show();
        // Mouse and key events are sent to the window, so it has to be exposed before the first
        // click.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void firstRunWalksTheOnboardingIntoTheShell()
    {
        // A fresh start: onboarding page 0, the welcome with its skip button.
        QVERIFY(QTest::qWaitFor([&] { return gate().content() == QStringLiteral("flow"); }, 10000));
        QVERIFY(waitForItem(QStringLiteral("onboardingFlowView"), 10000));
        QCOMPARE(gate().state(), QStringLiteral("onboarding"));
        QCOMPARE(step(), 0);
        QVERIFY(waitForItem(QStringLiteral("skipButton")));

        // Pages 0 to 3 share the name "primaryButton", so each click waits for its page: the click
        // on page 0 must lead to step 1 before the next is sent. Clicking faster could hit the
        // button of the page sliding out.
        for (int page = 1; page <= 3; ++page) {
            QVERIFY(click(QStringLiteral("primaryButton")));
            QVERIFY2(waitForStep(page), qPrintable(QString::number(step())));
        }
        QVERIFY(!visibleItem(QStringLiteral("primaryButton"))->isEnabled()); // no name yet
        QVERIFY(type(QStringLiteral("nameField"), QStringLiteral("Ada Lovelace")));
        QVERIFY(click(QStringLiteral("primaryButton")));
        QVERIFY(waitForStep(4));
        // The name is stored locally on leaving page 3, before any account exists. After the
        // sign-up the same name is expected as the account's display name.
        QCOMPARE(m_state.context->preferences().string(QStringLiteral("onboarding_user_name")),
            QStringLiteral("Ada Lovelace"));

        // The phone page shows the agent's pairing code; nobody is signed in
        // yet, so the phone can only come later.
        QVERIFY(QTest::qWaitFor([&] { return flow()->property("hasPairingCode").toBool(); }, 10000));
        QVERIFY(waitForItem(QStringLiteral("pairingCode")));
        QVERIFY(!flow()->property("primaryEnabled").toBool());
        QVERIFY(click(QStringLiteral("secondaryButton"))); // connect later
        QVERIFY(waitForStep(5));

        // The time in milliseconds makes the address new on every run, so the sign-up does not
        // meet an existing user.
        const QString email = QStringLiteral("ada-%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(type(QStringLiteral("emailField"), email));
        QVERIFY(type(QStringLiteral("passwordField"), QStringLiteral("analytical")));
        QVERIFY(type(QStringLiteral("confirmField"), QStringLiteral("analytical")));
        QVERIFY(click(QStringLiteral("primaryButton")));
        // Creating the account goes over the network, hence the longer limit. If the step does not
        // come, the failure text is the title of the error the page shows.
        QVERIFY2(waitForStep(6, 20000), qPrintable(flow()->property("error").toMap().value(u"title"_qs).toString()));
        QVERIFY(account().signedIn());
        QCOMPARE(account().displayName(), QStringLiteral("Ada Lovelace"));

        // Back to the phone page, now signed in: a phone that pairs shows up
        // in the registry and the page turns to its paired state.
        QVERIFY(click(QStringLiteral("backButton")));
        QVERIFY(waitForStep(5));
        QVERIFY(click(QStringLiteral("backButton")));
        QVERIFY(waitForStep(4));
        // Checked before the write below, so that the later change to true can only follow from
        // the new document.
        QVERIFY(!flow()->property("phonePaired").toBool());
        const QVariantMap phone {{QStringLiteral("name"), QStringLiteral("Pixel")},
            {QStringLiteral("platform"), QStringLiteral("android")}, {QStringLiteral("kind"), QStringLiteral("phone")},
            {QStringLiteral("online"), true}, {QStringLiteral("lastSeenAt"), QDateTime::currentDateTimeUtc()}};
        const QString phonePath = QStringLiteral("users/%1/devices/pixel-1").arg(account().uid());
        // The admin client writes the document a pairing phone would leave under this user; no
        // phone or simulator takes part.
        QCOMPARE(m_admin->writeDocument(phonePath, phone).status, 200);
        QVERIFY(QTest::qWaitFor([&] { return flow()->property("phonePaired").toBool(); }, 6000));
        QVERIFY(flow()->property("primaryEnabled").toBool());

        // On through the account page, signing in with the same account this time.
        QVERIFY(click(QStringLiteral("primaryButton")));
        QVERIFY(waitForStep(5));
        QVERIFY(click(QStringLiteral("modeSwitch")));
        QVERIFY(QTest::qWaitFor([&] { return flow()->property("signInMode").toBool(); }, 2000));
        // Nothing is typed here: the e-mail address and password from the sign-up must still be in
        // the fields after two pages back, one forward and the change of mode.
        QVERIFY(click(QStringLiteral("primaryButton")));
        QVERIFY(waitForStep(6, 20000));
        QVERIFY(flow()->property("readyBodyKey").toString() != QStringLiteral("ob_ready_body_desktop_no_pc"));

        // Start using: the shell, with this PC's registry row online.
        QVERIFY(click(QStringLiteral("primaryButton")));
        QVERIFY(QTest::qWaitFor([&] { return gate().content() == QStringLiteral("signedIn"); }, 15000));
        QVERIFY(waitForItem(QStringLiteral("sidebar"), 10000));
        QCOMPARE(m_state.context->preferences().boolean(AuthGate::onboardingCompleteKey), true);
        // Read once, without polling, so the row must already be online when the shell is showing.
        const QVariantMap row = m_admin->readDocument(rowPath());
        QCOMPARE(row.value(QStringLiteral("online")), QVariant(true));
        QCOMPARE(row.value(QStringLiteral("platform")), QVariant(QStringLiteral("desktop")));
        QVERIFY(gate().bootstrap() && m_state.context->deviceRegistry().heartbeatRunning());
    }

    void signingOutShowsTheSignInPage()
    {
        // Taken while the user is signed in, because the uid in the path is not available
        // afterwards.
        const QString path = rowPath();
        m_state.desktop->shell().confirmSignOut();
        QVERIFY(QTest::qWaitFor([&] { return gate().content() == QStringLiteral("flow"); }, 10000));
        QVERIFY(!account().signedIn());
        // Content is "flow" here as in the first run; only the state tells the two apart, "auth"
        // now and "onboarding" then.
        QCOMPARE(gate().state(), QStringLiteral("auth"));
        QVERIFY(waitForStep(5));
        QVERIFY(flow()->property("signInMode").toBool());
        QVERIFY(flow()->property("authOnly").toBool());
        QVERIFY(!visibleItem(QStringLiteral("confirmField")));
        QVERIFY(!m_state.context->deviceRegistry().heartbeatRunning());

        // A single read again: the offline mark has to be in the cloud by now, and with the
        // heartbeat stopped nothing should turn it back to online.
        QCOMPARE(m_admin->readDocument(path).value(QStringLiteral("online")), QVariant(false));
    }

    void signingInWithAnAuthenticatorPassesTheChallenge()
    {
        const QString email = QStringLiteral("grace-%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
        // The user is created with the second factor already set, so the very first password
        // sign-in leads to the challenge.
        const QJsonObject user {{QStringLiteral("email"), email},
            {QStringLiteral("password"), QStringLiteral("compiler")},
            {QStringLiteral("displayName"), QStringLiteral("Grace")}, {QStringLiteral("totpSecret"), kTotpSecret}};
        QCOMPARE(m_admin->call("POST", QStringLiteral("/_dev/users"), user).status, 200);

        QVERIFY(type(QStringLiteral("emailField"), email));
        QVERIFY(type(QStringLiteral("passwordField"), QStringLiteral("compiler")));
        QVERIFY(click(QStringLiteral("primaryButton")));

        // The challenge dialog: five digits are refused in place, six pass.
        QVERIFY(waitForItem(QStringLiteral("mfaCodeField"), 15000));
        // The password was accepted, yet the account must not count as signed in until the code is
        // verified.
        QVERIFY(!account().signedIn());
        QVERIFY(type(QStringLiteral("mfaCodeField"), QStringLiteral("12345")));
        QVERIFY(click(QStringLiteral("mfaVerifyButton")));
        QVERIFY(waitForItem(QStringLiteral("mfaInvalidCode")));
        // The code depends on the current time, so it is computed just before it is typed and
        // submitted.
        QVERIFY(type(QStringLiteral("mfaCodeField"), totpCode(kTotpSecret, QDateTime::currentSecsSinceEpoch())));
        QVERIFY(click(QStringLiteral("mfaVerifyButton")));

        QVERIFY(QTest::qWaitFor([&] { return gate().content() == QStringLiteral("signedIn"); }, 20000));
        QVERIFY(account().signedIn());
        QCOMPARE(account().email(), email);
        QVERIFY(waitForItem(QStringLiteral("sidebar"), 10000));
    }

    // A question from the voice assistant opens the assistant over the page
    // in use and asks it; back returns to that page.
    void aVoiceQuestionOpensTheAssistantOverTheCurrentPage()
    {
        DesktopShell &shell = m_state.desktop->shell();
        // Choosing a page first gives the test a known place to come back to.
        shell.navigate(DesktopNavId::sessions);
        const QString question = QStringLiteral("Which games did I play this week?");
        runTask(m_state.assistant->voice().accept(question, QStringLiteral("orvoQuery")));
        // The assistant is pushed as a route while the selection in the sidebar stays. Both are
        // checked, since a plain navigation would have changed the selected id.
        QCOMPARE(shell.route(), DesktopShell::assistantRoute);
        QCOMPARE(shell.selectedId(), DesktopNavId::sessions);
        QVERIFY(waitForItem(QStringLiteral("orvoPushedPage"), 10000));
        // Searches the model's messages rather than items on screen, so scrolling or delegates not
        // yet created do not matter.
        const auto asked = [&] {
            for (const QVariant &message : m_state.assistant->screen().messages()) {
                if (message.toMap().value(QStringLiteral("text")).toString() == question)
                    return true;
            }
            return false;
        };
        QVERIFY(QTest::qWaitFor(asked, 10000));
        // Once asked, the question must be gone from the hand-off; otherwise it could be asked a
        // second time.
        QVERIFY(!m_state.assistant->voice().pendingQuery());
        // The answer follows the question before the page is left.
        const auto answered = [&] {
            // The question alone ends in a user message and does not count. With a reply after it
            // and nothing being sent, the last entry is no longer the user's and the wait ends.
            const QVariantList messages = m_state.assistant->screen().messages();
            return !m_state.assistant->screen().sending() && !messages.isEmpty()
                && !messages.constLast().toMap().value(QStringLiteral("isUser")).toBool();
        };
        QVERIFY(QTest::qWaitFor(answered, 10000));

        QVERIFY(click(QStringLiteral("orvoBack")));
        // An empty route means that no page is pushed over the selected one.
        QVERIFY(QTest::qWaitFor([&] { return shell.route().isEmpty(); }, 5000));
        QCOMPARE(shell.selectedId(), DesktopNavId::sessions);
        QVERIFY(QTest::qWaitFor([&] { return !visibleItem(QStringLiteral("orvoPushedPage")); }, 5000));
    }

    void exitFromTheTrayMarksTheRowOfflineFirst()
    {
        // This is the second user's row. It ends in the same agent id as the first user's, but
        // lies under another uid.
        const QString path = rowPath();
        QVERIFY(path.endsWith(m_agentId)); // the agent's id, kept across users
        QVERIFY(QTest::qWaitFor(
            [&] { return m_admin->readDocument(path).value(QStringLiteral("online")) == QVariant(true); }, 10000));
        // Read the moment the tray hands over to ending the process.
        QVariant onlineAtExit;
        DesktopTrayService &tray = m_state.desktop->tray();
        // The read happens inside the signal handler because a later one could not tell whether
        // the offline mark was written before or after the hand-over.
        connect(&tray, &DesktopTrayService::exited, this,
            [&] { onlineAtExit = m_admin->readDocument(path).value(QStringLiteral("online")); });
        tray.activateMenuEntry(QStringLiteral("exit"));
        // The variant stays invalid until the handler has read a value, so this also times out if
        // the signal never comes or the document has no "online" entry.
        QVERIFY(QTest::qWaitFor([&] { return onlineAtExit.isValid(); }, 10000));
        QCOMPARE(onlineAtExit, QVariant(false));
        QVERIFY(m_state.departure && m_state.departure->finished());
    }

    // Start-up may have stopped before a context existed, hence the check below. Two network
    // managers are drained, the context's own and the one of the agent client.
    void cleanupTestCase()
    {
        // Views go before the services they bind to.
        m_state.engine.reset();
        // Closing the window marks this PC away: that write, and any other
        // call still open, ends while the services exist.
        if (m_state.context)
            finishOpenCalls({&m_state.context->network(), m_state.context->agentHttp().manager()});
    }
};

// The class is declared in a .cpp file, so its moc output is included right here; without it the
// functions Q_OBJECT declares would have no definition.
QTEST_MAIN(TestFirstRunEndToEnd)
#include "test_first_run_end_to_end.moc"
