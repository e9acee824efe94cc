// Renders the automations page against the agent simulator into PNG files:
// the empty page, the page with macros, the editor with several step types
// and the delete confirmation, in English and Arabic.
// Usage: velstrom_automations_shots [folder]
#include "agent/agent_sim_process.h"
#include "automations_rig.h"
#include "core/l10n/velstrom_locale.h"
#include "desktop/automations/macro_steps.h"
#include "fixtures/shot_tool.h"
#include "ui/app_language.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// Drives one AutomationsRig through the states worth a picture and saves each state in both
// languages. The page works on the same model objects that main() changes, so the pictures come
// from model calls, with QML methods called by name for popups, scrolling and the delete sheet.
// Singletons are installed before the page loads, and each shot relies on the state left by the
// step before it. A missing simulator, scene, first load or macro ends the program with 1, while a
// popup, list or sheet that is not found only skips its shot.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_AutomationsPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// The Loader has nothing to load until main() sets the page property, so the window exists before
// the page.
const char *kScene = R"(
import QtQuick
import Velstrom.Ui
Window {
    id: root
    property url page
    visible: true
    width: 1040
    height: 720
    color: Theme.pageBackground
    Loader { anchors.fill: parent; source: root.page }
}
)";

// save() on the editor is asynchronous; runTask waits for its result, so the next macro is not
// started while this one is still being stored.
bool save(MacroEditorModel &editor)
{
    return runTask(editor.save());
}

// The macros of a typical user, made through the editor as a user would.
bool createMacros(AutomationsRig &rig)
{
    rig.page.createFromTemplate();
    if (!save(rig.editor()))
        return false;
    rig.page.createNew();
    rig.editor().setName(u"Focus mode"_qs);
    rig.editor().setDescription(u"Quiet PC for deep work"_qs);
    // This reference is used again after the next createNew(), so it relies on the editor keeping
    // one step list for all macros.
    MacroStepListModel &steps = rig.steps();
    steps.setType(0, MacroSteps::typeIndex(u"mute"_qs));
    steps.setType(1, MacroSteps::typeIndex(u"open_url"_qs));
    steps.setUrl(1, u"https://calendar.example.com"_qs);
    steps.setType(2, MacroSteps::typeIndex(u"notify"_qs));
    steps.setNotifyText(2, u"Focus on"_qs);
    if (!save(rig.editor()))
        return false;
    rig.page.createNew();
    rig.editor().setName(u"Good night"_qs);
    // setSteps replaces the whole list at once, so nothing from the new macro's starting rows
    // remains.
    steps.setSteps({MacroSteps::step(u"lock"_qs), MacroSteps::waitStep(60), MacroSteps::step(u"sleep"_qs)});
    return save(rig.editor());
}

// The editor as the shots show it: the template with a game, a web page and a message.
void fillEditor(AutomationsRig &rig)
{
    rig.page.createNew();
    rig.editor().applyGamingTemplate();
    MacroStepListModel &steps = rig.steps();
    steps.chooseGame(8, 3);
    steps.append();
    steps.setType(9, MacroSteps::typeIndex(u"open_url"_qs));
    steps.setUrl(9, u"https://velstrom.dev/patch-notes"_qs);
    steps.append();
    steps.setType(10, MacroSteps::typeIndex(u"notify"_qs));
    steps.setNotifyText(10, u"Ready to play"_qs);
    steps.move(3, 0);
    steps.move(0, 4);
}

// The item called `name` inside the item called `within`, popups included.
QQuickItem *findItem(QQuickItem *root, const QString &within, const QString &name, bool inside = false)
{
    if (!root)
        return nullptr;
    // Tested before the container's own name is looked at, so the container itself is not returned
    // for its own name unless it lies in another one of that name.
    if (inside && root->objectName() == name)
        return root;
    // Once true it stays true for the whole subtree, so the item may sit at any depth below the
    // container.
    const bool below = inside || root->objectName() == within;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, within, name, below))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QGuiApplication is constructed, so a later call would
    // have no effect.
    testing::preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const QString folder = testing::shotFolder(argc, argv, QStringLiteral("/tmp/velstrom-automations-shots"));

    AgentSimProcess sim({u"--macro-wait-scale"_qs, u"0"_qs});
    const QString base = sim.baseUrl();
    if (base.isEmpty())
        return 1;
    Preferences prefs(temporaryPreferencesPath());
    VelstromLocale locale(&prefs);
    AppLanguage language(&locale);
    AppLanguage::setInstance(&language);
    // Declared after the preferences, locale and language and before the engine: the engine is
    // destroyed first, while the models its items use still exist.
    AutomationsRig rig(base);
    VelstromToast::setInstance(&rig.toasts.toast);
    AutomationsPageModel::setInstance(&rig.page);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kScene);
    // Loading reports no error through a return value; a scene that failed shows as an empty list
    // of root objects.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto show = [&](const QString &name) {
        // For the name "empty" this writes automations_empty_en.png and automations_empty_ar.png.
        for (const QString &code : {u"en"_qs, u"ar"_qs}) {
            locale.setLanguage(code);
            testing::saveShot(window, folder + QStringLiteral("/automations_%1_%2.png").arg(name, code), 400);
        }
        // The steps between the shots run in English again.
        locale.setLanguage(u"en"_qs);
    };

    window->setProperty("page", QUrl(u"qrc:/qt/qml/Velstrom/Automations/qml/DesktopAutomationScreen.qml"_qs));
    // Without this wait the first picture could show the loading state instead of the empty page.
    if (!QTest::qWaitFor([&] { return !rig.page.loading(); }, 5000))
        return 1;
    show(u"empty"_qs);

    if (!createMacros(rig))
        return 1;
    // Loads the list again and waits for it, so the cards are current before the shot.
    runTask(rig.page.load());
    show(u"list"_qs);

    fillEditor(rig);
    show(u"editor"_qs);
    // The type drop-down of the second row, open.
    if (QObject *type = findItem(window->contentItem(), u"step-1-wait"_qs, u"typeDropdown"_qs)) {
        auto *popup = type->property("popup").value<QObject *>();
        // The popup is reached only as a QObject, so its QML methods are called by name.
        QMetaObject::invokeMethod(popup, "open");
        show(u"editor_types"_qs);
        // Left open, the drop-down would cover the next picture.
        QMetaObject::invokeMethod(popup, "close");
    }
    if (auto *list = window->findChild<QObject *>(u"stepList"_qs)) {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        show(u"editor_end"_qs);
    }
    rig.editor().close();

    if (auto *sheet = window->findChild<QObject *>(u"deleteMacroSheet"_qs)) {
        // A QML function with untyped parameters takes QVariant, so the argument has to be wrapped
        // or the call finds no match.
        QMetaObject::invokeMethod(sheet, "ask", Q_ARG(QVariant, 1));
        show(u"delete"_qs);
    }
    return 0;
}
