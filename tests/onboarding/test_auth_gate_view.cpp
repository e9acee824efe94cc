// The gate's view and the flow's view in a real window: the flow under the
// title bar, the skip button, the second-factor dialog, then the shell once
// signed in.
#include "account/onboarding/mfa_challenge_bridge.h"
#include "desktop/auth_gate.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_sidebar_prefs.h"
#include "desktop/desktop_splash.h"
#include "desktop_rig.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/network_drain.h"
#include "fixtures/quick_window_driver.h"
#include "onboarding_rig.h"
#include "ui/app_language.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Puts the gate's QML view in a real window and drives it with synthetic clicks and keys, checking
// the items on screen against the C++ objects behind them. ViewRig builds the shell and the gate
// on top of two rigs and registers them through static setInstance calls before load() creates the
// scene. The one test is a single session in a fixed order: start the gate, load the window, skip
// ahead, answer the code prompt twice, sign up, finish. Each stage relies on the state left by the
// stage before it.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OnboardingPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// The window must be visible from the start, because load() waits for it to be exposed. The
// Binding holds reducedMotion at true for as long as the scene lives.
const char kScene[] = R"(
import QtQuick
import Velstrom.Ui
import Velstrom.Desktop
Window {
    width: 1280; height: 720; visible: true
    Binding { target: Theme; property: "reducedMotion"; value: true }
    AuthGateView { objectName: "gateView"; anchors.fill: parent }
}
)";

// Both bases have members named prefs and locale, so each use has to name its base. Members die in
// reverse order of declaration, so the window and the engine go before the gate and the shell.
struct ViewRig : DesktopRig, OnboardingRig {
    DesktopSidebarPrefs sidebar {&(DesktopRig::prefs)};
    DesktopSplash splash {&host, [] { return true; }};
    AppLanguage language {&(DesktopRig::locale)};
    std::unique_ptr<DesktopShell> shell;
    std::unique_ptr<AuthGate> gate;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    explicit ViewRig(const QString &origin)
        : OnboardingRig(origin)
    {
        DesktopShell::Deps deps;
        deps.overlay = &overlay;
        deps.hud = &hud;
        deps.sidebar = &sidebar;
        deps.tray = tray.get();
        deps.channel = &channel;
        deps.splash = &splash;
        deps.locale = &(DesktopRig::locale);
        deps.account = account.get();
        shell = std::make_unique<DesktopShell>(std::move(deps));
        DesktopShell::setInstance(shell.get());
        AppLanguage::setInstance(&language);
        VelstromToast::setInstance(&(DesktopRig::toasts));

        AuthGate::Deps gateDeps;
        gateDeps.prefs = &(OnboardingRig::prefs);
        gateDeps.account = account.get();
        gateDeps.profile = profile.get();
        gateDeps.registry = registry.get();
        gateDeps.notifications = notifications.get();
        gateDeps.shell = shell.get();
        // The lambda calls flowDeps() through the captured rig, so it must not run after the rig
        // is gone. The flow is created without a QObject parent, and the caller gets the raw
        // pointer.
        gateDeps.makeFlow = [this](bool authOnly, std::function<void()> onFinished) -> QObject * {
            return new OnboardingFlow(flowDeps(), std::move(onFinished), authOnly);
        };
        gate = std::make_unique<AuthGate>(std::move(gateDeps));
        AuthGate::setInstance(gate.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    ~ViewRig()
    {
        // The order matters: open calls are dealt with while the window, gate and services still
        // exist, then the QML goes, and only then is the instance cleared. Otherwise live bindings
        // could be evaluated against a null gate.
        finishOpenCalls({&nam});
        window.reset();
        AuthGate::setInstance(nullptr);
    }

    // Returns false both when no window could be created and when it was not exposed in time. It
    // has to succeed before item(), type() or click(), which use the window without checking it.
    bool load()
    {
        window = createSceneWindow(engine, kScene);
        return window && QTest::qWaitForWindowExposed(window.get());
    }

    // findChild searches the whole object tree by objectName and gives null when nothing matches.
    // The test also uses that null to see that a view has gone.
    QQuickItem *item(const QString &name) const { return window->findChild<QQuickItem *>(name); }
    QObject *object(const QString &name) const { return window->findChild<QObject *>(name); }

    void type(const QString &text) const { typeText(window.get(), text); }
    void click(QQuickItem *target) const { clickItem(window.get(), target); }
};

} // namespace

class TestAuthGateView : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void flowUnderTheTitleBarThenTheShell()
    {
        ViewRig rig(m_cloud.origin());
        // The session restore is run to its end first, so the gate starts with a settled account.
        runTask(rig.account->restoreSession());
        rig.gate->start();
        QVERIFY(rig.load());
        auto *flow = qobject_cast<OnboardingFlow *>(rig.gate->flow());
        QVERIFY(flow);
        QQuickItem *flowView = rig.item(QStringLiteral("onboardingFlowView"));
        QVERIFY(flowView);
        QCOMPARE(flowView->property("flow").value<QObject *>(), flow);
        QVERIFY(flowView->y() >= 40); // below the title bar

        QQuickItem *skip = rig.item(QStringLiteral("skipButton"));
        QVERIFY(skip && skip->isVisible());
        rig.click(skip);
        QCOMPARE(flow->step(), 5);
        QTRY_VERIFY(!skip->isVisible());

        // The second-factor dialog: five digits keep it open with the hint, Cancel answers it.
        MfaChallengeBridge *prompt = flow->mfaPrompt();
        // The placeholder differs from the codes expected below, so those comparisons cannot pass
        // before the coroutine has stored its own answer.
        std::optional<QString> answer = QStringLiteral("<pending>");
        // A coroutine lambda reads its captures from the lambda object, so asking must stay alive
        // until the answer arrives. A temporary called on the spot would leave them dangling after
        // the first suspension.
        auto asking = [&]() -> QCoro::Task<> { answer = co_await prompt->askForCode(); };
        auto task = asking();
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = rig.item(QStringLiteral("mfaCodeField"))) && field->isVisible());
        QTRY_VERIFY(field->hasActiveFocus());
        rig.type(QStringLiteral("12a345"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("12345")); // digits only
        QTest::keyClick(rig.window.get(), Qt::Key_Return);
        QTRY_VERIFY(rig.item(QStringLiteral("mfaInvalidCode"))->isVisible());
        QVERIFY(prompt->isOpen());
        // The field still holds 12345, so four more keys would make nine digits; 678 fits and the
        // 9 is dropped.
        rig.type(QStringLiteral("6789"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("12345678")); // at most 8
        QTest::keyClick(rig.window.get(), Qt::Key_Return);
        QTRY_COMPARE(answer, std::optional<QString>(QStringLiteral("12345678")));
        QVERIFY(!prompt->isOpen());

        // A code pasted as the authenticator app shows it, "123 456".
        answer = QStringLiteral("<pending>");
        auto askingAgain = asking();
        // Keys go to the focused item, so the paste must wait for focus. The eight digits of the
        // first round must also be gone by then, or the text could not become 123456.
        QTRY_VERIFY(field->isVisible() && field->hasActiveFocus());
        QGuiApplication::clipboard()->setText(QStringLiteral("123 456"));
        QTest::keySequence(rig.window.get(), QKeySequence::Paste);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("123456"));
        QTest::keyClick(rig.window.get(), Qt::Key_Return);
        QTRY_COMPARE(answer, std::optional<QString>(QStringLiteral("123456")));

        // Finishing with an account hands over to the shell.
        runTask(rig.account->signUp(uniqueEmail("view"), QStringLiteral("correct-horse")));
        // Signing in does not switch the content by itself; the gate moves on when the flow
        // finishes.
        QCOMPARE(rig.gate->content(), QStringLiteral("flow")); // still onboarding
        flow->goToPage(6);
        runTask(flow->finishOnboarding());
        QCOMPARE(rig.gate->content(), QStringLiteral("signedIn"));
        // content() changes at once, but the items are created and removed by the QML side, so
        // both checks poll.
        QTRY_VERIFY(rig.item(QStringLiteral("sidebar")));
        QTRY_VERIFY(!rig.item(QStringLiteral("onboardingFlowView")));
    }
};

QTEST_MAIN(TestAuthGateView)
#include "test_auth_gate_view.moc"
