// The automations page in a window against the agent simulator, worked as a
// user would: the template from the empty page, a step dragged by its handle,
// saved, run, and deleted through the confirmation.
#include "agent/agent_sim_process.h"
#include "automations_rig.h"
#include "core/l10n/velstrom_locale.h"
#include "fixtures/quick_window_driver.h"
#include "ui/app_language.h"

#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

// One test clicks through the life of a macro in a real window, and each stage needs the result of
// the one before. Clicks and drags go in through the window; results are read from the page model,
// the recorded toasts and the simulator's output. The models are installed as singletons before
// the scene is created, because the page is part of the scene from the start. Since saving,
// running and deleting finish in the background, each of them is followed by a wait with a time
// limit.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_AutomationsPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

const char *kScene = R"(
import QtQuick
import Velstrom.Automations
Window {
    width: 1040
    height: 720
    visible: true
    DesktopAutomationScreen { anchors.fill: parent }
}
)";

// Matches the C++ class by name, which needs no private Qt header, and the exact visible text, so
// it depends on the language in use.
QQuickItem *buttonWithText(QQuickItem *root, const QString &text)
{
    return findItem(root, [&text](QQuickItem *item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
    });
}

} // namespace

class TestAutomationScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templateDragSaveRunDelete()
    {
        // The template holds waits of 25 + 3 + 2 = 30 seconds, but the run below gets only 5. The
        // scale of 0 lets it finish in time.
        AgentSimProcess sim({u"--macro-wait-scale"_qs, u"0"_qs});
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        Preferences prefs(temporaryPreferencesPath());
        VelstromLocale locale(&prefs);
        AppLanguage language(&locale);
        AppLanguage::setInstance(&language);
        // Window and engine are declared later and so destroyed earlier, which keeps the page's
        // models alive as long as its items.
        AutomationsRig rig(base);
        VelstromToast::setInstance(&rig.toasts.toast);
        AutomationsPageModel::setInstance(&rig.page);

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_qs);
        std::unique_ptr<QQuickWindow> window = createSceneWindow(engine, kScene);
        QVERIFY(window);
        // Mouse events need a window that is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(QTest::qWaitFor([&] { return !rig.page.loading(); }, 5000));
        QQuickItem *root = window->contentItem();

        QQuickItem *templateButton = buttonWithText(root, u"Create Gaming template"_qs);
        QVERIFY(templateButton);
        clickItem(window.get(), templateButton);
        QVERIFY(rig.editor().isOpen());
        QQuickItem *wake = nullptr;
        // Row items are created by the view after the editor opens, so the first row has to be
        // waited for.
        QVERIFY(QTest::qWaitFor([&] { return (wake = byName(root, u"step-0-wake"_qs)) != nullptr; }, 3000));
        QCOMPARE(rig.steps().count(), 7);

        // Wake's handle dragged down past the other six rows.
        QQuickItem *handle = byName(wake, u"dragHandle"_qs);
        QVERIFY(handle);
        // The middle of the handle in scene coordinates, which is what the mouse events on the
        // window use.
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, start);
        // Twelve moves of 32 pixels, 384 in all. A single jump would not give the drag the chain
        // of positions that a hand produces.
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(window.get(), start + QPoint(0, step * 32));
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 12 * 32));
        // The model is checked right after the release, so the new order must be in place without
        // waiting.
        QCOMPARE(rig.steps().steps().last().value(u"type"_qs).toString(), u"wake"_qs);
        // Row names hold position and type, so "step-0-wait" appears only once the view has
        // followed the model and the first wait has moved up.
        QVERIFY(QTest::qWaitFor([&] { return byName(root, u"step-0-wait"_qs) != nullptr; }, 2000));

        clickItem(window.get(), byName(root, u"saveMacro"_qs));
        // The editor closing is not enough: the list is reloaded after a save, and the card needed
        // next comes from that reload.
        QVERIFY(QTest::qWaitFor([&] { return !rig.editor().isOpen() && rig.page.macros().size() == 1; }, 5000));
        // Wake now stands at the end, which shows that the dragged order was the one saved.
        QCOMPARE(rig.page.macroCards().first().toMap().value(u"summary"_qs).toString(),
            u"Wait 25s → Unlock → Wait 3s → Discord → Wait 2s → Steam → Wake"_qs);

        QQuickItem *run = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (run = byName(root, u"runMacro"_qs)) != nullptr; }, 3000));
        clickItem(window.get(), run);
        QVERIFY(QTest::qWaitFor([&] { return rig.toasts.entries.contains(u"success: Macro completed"_qs); }, 5000));
        // The log still names the full 25 seconds, and "7/7: wake" confirms that the run followed
        // the new order to its last step.
        QVERIFY(sim.output().contains(u"run 1 step 1/7: wait seconds=25"_qs));
        QVERIFY(sim.output().contains(u"run 1 step 7/7: wake"_qs));

        clickItem(window.get(), byName(root, u"deleteMacro"_qs));
        QQuickItem *sheet = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Searching for a popup item that contains a "Delete" button keeps the card's own
                // delete button out of the match.
                sheet = findItem(root, [](QQuickItem *item) {
                    return item->inherits("QQuickPopupItem") && buttonWithText(item, u"Delete"_qs);
                });
                return sheet != nullptr;
            },
            3000));
        // Waits until the sheet has fully faded in, so the click does not meet a popup that is
        // still opening.
        QVERIFY(QTest::qWaitFor([&] { return sheet->opacity() == 1.0; }, 2000));
        clickItem(window.get(), buttonWithText(sheet, u"Delete"_qs));
        // Both conditions count, as the list might be empty while a reload is still under way.
        QVERIFY(QTest::qWaitFor([&] { return rig.page.macros().isEmpty() && !rig.page.loading(); }, 5000));
        QVERIFY(sim.output().contains(u"macro: Macro deleted | Gaming"_qs));
    }
};

QTEST_MAIN(TestAutomationScreen)
#include "test_automation_screen.moc"
