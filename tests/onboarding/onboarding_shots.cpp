// Renders every onboarding page (phone page paired and not, account page in
// both modes and with an error) and the second-factor dialog, in English and
// Arabic, into PNG files. Runs the development cloud and the agent simulator
// on loopback. Usage: velstrom_onboarding_shots [folder]
#include "account/onboarding/mfa_challenge_bridge.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/shot_tool.h"
#include "onboarding_rig.h"
#include "ui/app_language.h"

#include "agent_sim_process.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Statically linked QML modules are registered only if something refers to their plugin; without
// these two lines the imports in the scene below could not be resolved.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OnboardingPlugin)

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// The program drives the window through its flow and dark properties, by name. Renaming one here
// without changing the setProperty calls would compile, but the scene would no longer react. Theme
// follows root.dark through a binding.
const char *kScene = R"(
import QtQuick
import Velstrom.Ui
import Velstrom.Onboarding
Window {
    id: root
    property var flow
    property bool dark: true
    visible: true
    width: 1280
    height: 680
    color: Theme.pageBackground
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Binding { target: Theme; property: "dark"; value: root.dark }
    Binding { target: Theme; property: "reducedMotion"; value: true }
    OnboardingFlowView { anchors.fill: parent; flow: root.flow }
}
)";

struct Shooter {
    QQuickWindow *window;
    QString folder;

    // The name becomes the file name, so page2_en is written to page2_en.png in the folder.
    void shoot(const QString &name) { testing::saveShot(window, folder + QStringLiteral("/%1.png").arg(name), 250); }
};

} // namespace

int main(int argc, char **argv)
{
    // Has to run before the application object, whose constructor loads the platform plugin.
    testing::preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const QString folder = testing::shotFolder(argc, argv, QStringLiteral("/tmp/velstrom-onboarding"));

    DevCloudProcess cloud;
    if (!cloud.start()) {
        std::fprintf(stderr, "devcloud: %s\n", qPrintable(cloud.errorOutput()));
        return 1;
    }
    AgentSimProcess sim;
    // An empty address is taken as a simulator that did not start.
    const QString agentBase = sim.baseUrl();
    if (agentBase.isEmpty())
        return 1;

    OnboardingRig rig(cloud.origin(), agentBase);
    // The language object and the rig are declared before the engine, so they are still alive when
    // the engine and its scene are destroyed.
    AppLanguage language(&rig.locale);
    AppLanguage::setInstance(&language);
    VelstromToast::setInstance(&rig.toasts);
    rig.prefs.setString(OnboardingFlow::userNameKey, QStringLiteral("Noor"));
    OnboardingFlow::Options timers;
    // The poll is short so that a phone added to the registry shows up well within the five-second
    // wait further down.
    timers.mobilePoll = 100ms;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kScene);
    // loadData reports a broken scene only by leaving no root object, and constFirst() must not be
    // called on an empty list.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    Shooter shooter {window, folder};

    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        // A fresh account and flow per language: no phone in the registry yet.
        runTask(rig.account->signOut());
        const QString uid = runTask(rig.account->signUp(uniqueEmail("shots"), QStringLiteral("correct-horse"))).uid;
        // The flow lives for one pass of the loop. It gets an empty finish callback, and false
        // makes it the full onboarding rather than sign-in only.
        auto owned = std::make_unique<OnboardingFlow>(rig.flowDeps(), std::function<void()> {}, false, timers);
        OnboardingFlow &flow = *owned;
        window->setProperty("flow", QVariant::fromValue<QObject *>(&flow));
        flow.setLanguage(code);
        for (int page = 0; page < OnboardingRules::pageCount; ++page) {
            // The phone page needs a pairing code from the agent before it is worth a picture. The
            // result of the wait is dropped, so after a timeout the page is shot as it stands.
            flow.goToPage(page);
            if (page == OnboardingRules::phonePage)
                (void)QTest::qWaitFor([&] { return flow.hasPairingCode(); }, 5000);
            shooter.shoot(QStringLiteral("page%1_%2").arg(page).arg(code));
        }
        flow.goToPage(OnboardingRules::phonePage);
        // Plays the phone's part: a device row appears under this account, and the flow has to
        // find it by itself before phonePaired() turns true.
        rig.writeDocument(QStringLiteral("users/%1/devices/phone-%2").arg(uid, code),
            {{QStringLiteral("platform"), QStringLiteral("android")},
                {QStringLiteral("kind"), QStringLiteral("phone")}});
        (void)QTest::qWaitFor([&] { return flow.phonePaired(); }, 5000);
        shooter.shoot(QStringLiteral("page4_paired_%1").arg(code));

        flow.goToPage(OnboardingRules::accountPage);
        // Brings the form to create mode whatever it was before. The toggles that follow then go
        // to sign-in for two pictures and back to create.
        if (flow.signInMode())
            flow.toggleMode();
        shooter.shoot(QStringLiteral("page5_create_%1").arg(code));
        flow.toggleMode();
        shooter.shoot(QStringLiteral("page5_sign_in_%1").arg(code));
        flow.setEmail(QStringLiteral("someone@localhost"));
        flow.setPassword(QStringLiteral("secret-pass"));
        runTask(flow.submitEmailAuth());
        shooter.shoot(QStringLiteral("page5_error_%1").arg(code));
        // The fields are emptied so that the failed attempt does not carry over into later
        // pictures.
        flow.setEmail(QString());
        flow.setPassword(QString());
        flow.toggleMode();

        flow.goToPage(OnboardingRules::readyPage);
        shooter.shoot(QStringLiteral("page6_paired_%1").arg(code));

        MfaChallengeBridge *prompt = flow.mfaPrompt();
        flow.goToPage(OnboardingRules::accountPage);
        // The request stays open while both dialog pictures are taken, and cancel() ends it before
        // the flow moves on.
        auto asking = prompt->askForCode();
        shooter.shoot(QStringLiteral("mfa_dialog_%1").arg(code));
        prompt->submit(QStringLiteral("123"));
        shooter.shoot(QStringLiteral("mfa_dialog_invalid_%1").arg(code));
        prompt->cancel();

        flow.setAppearance(false);
        // The rig's setDark only stores the value in the rig, which the scene does not read, so
        // the window's own property is changed as well.
        window->setProperty("dark", false);
        flow.goToPage(1);
        shooter.shoot(QStringLiteral("page1_light_notice_%1").arg(code));
        flow.dismissAppearanceNotice();
        // The rig and the window outlive this pass, so dark mode is put back for the pictures that
        // follow.
        flow.setAppearance(true);
        flow.dismissAppearanceNotice();
        window->setProperty("dark", true);

        if (code == u"en") {
            window->resize(960, 560);
            // Page 5 comes last because the error picture after the loop is taken on it, with the
            // password still empty from the clearing above.
            for (const int page : {0, 4, 5}) {
                flow.goToPage(page);
                shooter.shoot(QStringLiteral("small_page%1").arg(page));
            }
            flow.setEmail(QStringLiteral("someone@localhost"));
            runTask(flow.submitEmailAuth());
            shooter.shoot(QStringLiteral("small_page5_error"));
            // Back to the size given in the scene, or the Arabic pictures would come out small.
            window->resize(1280, 680);
        }
        // The flow is deleted at the end of this pass, so the scene has to let go of it first.
        window->setProperty("flow", QVariant::fromValue<QObject *>(nullptr));
    }
    return 0;
}
