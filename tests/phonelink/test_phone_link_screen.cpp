// The phone page in a window against the agent simulator, used as a person
// would: a feature tile opens the live screen, Start shows frames, a click on
// the picture lands on the phone as a tap, leaving the page stops the stream.
#include "agent/agent_sim_process.h"
#include "core/l10n/velstrom_locale.h"
#include "fixtures/quick_window_driver.h"
#include "phone_link_rig.h"
#include "phonelink/phone_frame_item.h"
#include "phonelink/phone_live_rules.h"
#include "ui/app_language.h"

#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_PhoneLinkPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

const char *kScene = R"(
import QtQuick
import Velstrom.PhoneLink
Window {
    id: scene
    width: 1040
    height: 720
    visible: true
    property bool pageEnabled: true
    DesktopPhoneLinkScreen { objectName: "phonePage"; anchors.fill: parent; enabled: scene.pageEnabled }
}
)";

} // namespace

class TestPhoneLinkScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void screenPanelShowsFramesTakesTapsAndStopsOnLeaving()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        Preferences prefs(temporaryPreferencesPath());
        VelstromLocale locale(&prefs);
        AppLanguage language(&locale);
        AppLanguage::setInstance(&language);
        PhoneLinkRig rig(base);
        VelstromToast::setInstance(&rig.toasts.toast);
        PhoneLinkModel::setInstance(rig.page.get());

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_qs);
        std::unique_ptr<QQuickWindow> window = createSceneWindow(engine, kScene);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem *root = window->contentItem();
        QTRY_VERIFY(!rig.page->loadingPhones());

        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = byName(root, u"tile_screen"_qs)) != nullptr);
        clickItem(window.get(), tile);
        QCOMPARE(rig.page->panelName(), u"screen"_qs);
        QQuickItem *start = nullptr;
        QTRY_VERIFY((start = byName(root, u"startStop"_qs)) != nullptr);
        clickItem(window.get(), start);
        QTRY_VERIFY(rig.page->screen().active());

        auto *picture = qobject_cast<PhoneFrameItem *>(byName(root, u"livePicture"_qs));
        QVERIFY(picture);
        QTRY_VERIFY(picture->framesDrawn() >= 3);

        // A click at a known place of the fitted picture.
        const QSizeF area = picture->size();
        const QSizeF fitted = PhoneLiveRules::containSize(area, QSizeF(1080, 2400));
        const QPointF inside((area.width() - fitted.width()) / 2 + fitted.width() * 0.25,
            (area.height() - fitted.height()) / 2 + fitted.height() * 0.5);
        const QPoint scenePoint = picture->mapToScene(inside).toPoint();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, scenePoint);
        // And one on the letterbox beside it, which sends nothing.
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, picture->mapToScene(QPointF(4, 4)).toPoint());
        QJsonArray inputs;
        QTRY_VERIFY((inputs = rig.simState().value(u"inputs"_qs).toArray()).size() >= 1);
        const QJsonObject tap = inputs.at(0).toObject();
        QCOMPARE(tap.value(u"type"_qs).toString(), u"tap"_qs);
        // Whole scene pixels: within one pixel of the aimed fraction.
        QVERIFY(qAbs(tap.value(u"x"_qs).toDouble() - 0.25) < 1.0 / fitted.width());
        QVERIFY(qAbs(tap.value(u"y"_qs).toDouble() - 0.5) < 1.0 / fitted.height());
        QTest::qWait(100);
        QCOMPARE(rig.simState().value(u"inputs"_qs).toArray().size(), 1);

        // Leaving the page (the shell disables it) switches the stream off at the phone.
        window->setProperty("pageEnabled", false);
        QTRY_VERIFY(!rig.simState().value(u"screen"_qs).toObject().value(u"active"_qs).toBool());
        QCOMPARE(rig.simState().value(u"screen"_qs).toObject().value(u"stops"_qs).toInt(), 1);
        QVERIFY(!rig.page->screen().active());
        PhoneLinkModel::setInstance(nullptr);
    }
};

QTEST_MAIN(TestPhoneLinkScreen)
#include "test_phone_link_screen.moc"
