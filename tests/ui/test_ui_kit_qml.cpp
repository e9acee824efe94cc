/*
 * Loads small QML scenes and checks how the Velstrom.Ui controls behave: drawing, popups, list
 * delegates, round pictures, language, toasts and copying. Control runs both ways: a test drives a
 * C++ object and reads the scene, or clicks in the scene and reads the object. The two sides meet
 * in the AppLanguage and VelstromToast instances, which init() builds and registers before every
 * test body. Scenes made by view() are already exposed on screen, so findItem() and click() can
 * work on them straight away.
 */
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "ui/app_language.h"
#include "ui/toolkit_language.h"
#include "ui/variant_rows_model.h"
#include "ui/velstrom_toast.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkProxy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

// A statically linked QML plugin has to be named in the executable, or the linker may drop it and
// "import Velstrom.Ui" would find no module.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)

using namespace velstrom;
using namespace std::chrono_literals;

class TestUiKitQml : public QObject {
    Q_OBJECT

    std::unique_ptr<Preferences> m_prefs;
    // Holds a raw pointer to the preferences, so it is declared after them: members are destroyed
    // in reverse order, and the locale is gone before the preferences when the test object ends.
    std::unique_ptr<VelstromLocale> m_locale;
    // Built on m_locale in the same way, so it has to stay below it.
    std::unique_ptr<AppLanguage> m_language;
    // The toast controller that the scenes share with the tests: a copy button clicked in QML puts
    // its message here, where the test can read it.
    std::unique_ptr<VelstromToast> m_toast;

    // Builds a scene from QML text and returns it in a 640 by 400 window that is already exposed.
    // A scene that does not compile, or a window that never appears, ends the whole run through
    // qFatal, because QVERIFY returns without a value and cannot be used in a function that has a
    // result.
    std::unique_ptr<QQuickView> view(const QByteArray &qml)
    {
        auto v = std::make_unique<QQuickView>();
        // Has to be added before the component is compiled, since the import in the scene is
        // resolved at that moment.
        v->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(v->engine());
        // Nothing is loaded from this address. It is the base for relative addresses in the scene
        // and the name that appears in error messages.
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Scene.qml")));
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item)
            qFatal("%s", qPrintable(component.errorString()));
        // Two different parents are needed. The QObject parent owns the item, which create()
        // leaves to the caller, and lets findChild() reach it; the visual parent is what gets it
        // drawn. With only the first, the window would stay empty.
        item->setParent(v->contentItem());
        item->setParentItem(v->contentItem());
        item->setSize(QSizeF(640, 400));
        v->resize(640, 400);
        v->show();
        // Clicks, frame counts and grabbed pictures mean nothing until the window is on screen, so
        // no test gets the view before that.
        if (!QTest::qWaitForWindowExposed(v.get()))
            qFatal("view not exposed");
        return v;
    }

    // Repeater delegates are visual children only, so search the shown item tree.
    static QQuickItem *findItem(QQuickItem *root, const QString &objectName)
    {
        // isVisible() is also false when an ancestor is hidden, so whole hidden branches are
        // skipped. A hidden item is reported as not found, even if its name matches.
        if (!root->isVisible())
            return nullptr;
        if (root->objectName() == objectName)
            return root;
        // Depth first in child order: when two shown items share a name, the first one met wins.
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = findItem(child, objectName))
                return found;
        }
        return nullptr;
    }

    // Clicks the middle of a named item, wherever the layout has put it. The position is worked
    // out at each call, so it stays right after the scene has changed. A 40 by 40 item at (50, 0)
    // is clicked at (70, 20).
    static void click(QQuickView *v, const QString &objectName)
    {
        auto *target = findItem(v->contentItem(), objectName);
        // A missing item fails the test with its name in the message, but QVERIFY2 returns from
        // this helper only; the calling test goes on to its next line.
        QVERIFY2(target, qPrintable(objectName));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(v, Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so a language
    // or toast left by one of them does not reach the next through these objects.
    void init()
    {
        m_prefs = std::make_unique<Preferences>(testing::temporaryPreferencesPath());
        // The callback gives a fixed en_US, so the tests that begin with English text do not
        // depend on the settings of the machine.
        m_locale = std::make_unique<VelstromLocale>(m_prefs.get(), [] { return QStringLiteral("en_US"); });
        m_locale->load();
        m_language = std::make_unique<AppLanguage>(m_locale.get());
        // Ten seconds is longer than the waits in these tests, so a toast that leaves does so
        // because of the host or the user and not because a timer ran out.
        m_toast = std::make_unique<VelstromToast>(VelstromToast::Timings {10s, 10s, 10s});
        // Registered before the test body builds its scene, so the QML finds this test's objects
        // from its first binding.
        AppLanguage::setInstance(m_language.get());
        VelstromToast::setInstance(m_toast.get());
    }

    // A running animation asks for frame after frame. The spinner has running set to true
    // throughout, so only its visibility can decide whether the window draws.
    void aSpinnerNobodySeesDrawsNoFrame()
    {
        auto v = view(R"(
import QtQuick
import Velstrom.Ui
Item {
    Item { objectName: "holder"; visible: false; Spinner { running: true } }
}
)");
        // findItem() would not see this item, because it skips whatever is hidden; findChild()
        // walks the object tree and ignores visibility.
        QQuickItem *holder = v->contentItem()->findChild<QQuickItem *>(QStringLiteral("holder"));
        QVERIFY(holder);
        // Lets the frames of the first showing go by, so that the count below starts from a quiet
        // window.
        QTest::qWait(200);
        int frames = 0;
        // The window is also the context object, so the lambda runs in the window's thread even
        // when a render thread sends the signal, and the counter needs no lock.
        connect(v.get(), &QQuickWindow::frameSwapped, v.get(), [&] { ++frames; });
        QTest::qWait(400);
        QCOMPARE(frames, 0);
        // Shown, it turns and the window draws.
        holder->setVisible(true);
        QTest::qWait(400);
        // A loose bound on purpose: 400 ms at 60 Hz would give about 24 frames, and a slow machine
        // may manage far fewer.
        QVERIFY(frames > 5);
        holder->setVisible(false);
        // Frames already under way may still arrive after hiding. They are let in before the count
        // is noted, so any later one counts as a failure.
        QTest::qWait(100);
        const int afterHiding = frames;
        QTest::qWait(400);
        QCOMPARE(frames, afterHiding);
    }

    // A page's dialogs cost nothing until asked for; once built, one stays.
    void aLazyPopupIsBuiltAtItsFirstOpeningAndKeptAfter()
    {
        auto v = view(R"(
import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
Item {
    id: root
    property int built: 0
    property string chosen
    LazyPopup {
        objectName: "lazy"
        host: root
        Basic.Popup {
            objectName: "thePopup"
            x: 20; y: 20; width: 200; height: 120
            Component.onCompleted: root.built++
            contentItem: Basic.Button { objectName: "choose"; text: "Choose"; onClicked: root.chosen = "chosen" }
        }
    }
}
)");
        // The scene's own root item, which view() placed under the content item. value(0) gives
        // null instead of asserting if there is no child.
        QQuickItem *root = v->contentItem()->childItems().value(0);
        QVERIFY(root);
        QObject *lazy = root->findChild<QObject *>(QStringLiteral("lazy"));
        QVERIFY(lazy);
        QCOMPARE(root->property("built").toInt(), 0);
        // Two properties share this name: on the root it counts how often the popup was completed,
        // on the LazyPopup it tells whether the popup exists.
        QVERIFY(!lazy->property("built").toBool());
        // The object must not exist at all yet; finding it hidden would already be a failure.
        QVERIFY(!v->contentItem()->findChild<QObject *>(QStringLiteral("thePopup")));

        QVERIFY(QMetaObject::invokeMethod(lazy, "open"));
        // Read with no wait in between, so the popup has to be complete by the time open()
        // returns.
        QCOMPARE(root->property("built").toInt(), 1);
        auto *popup = root->findChild<QObject *>(QStringLiteral("thePopup"));
        QVERIFY(popup);
        // opened turns true only when the popup is fully open, after any enter transition.
        // Clicking earlier could miss the button.
        QTRY_VERIFY(popup->property("opened").toBool());
        // It lives in the host's window and reaches the page it was declared in.
        click(v.get(), QStringLiteral("choose"));
        QCOMPARE(root->property("chosen").toString(), QStringLiteral("chosen"));

        QVERIFY(QMetaObject::invokeMethod(lazy, "close"));
        // Waited for because a closing popup can stay visible while its exit transition plays.
        QTRY_VERIFY(!popup->property("visible").toBool());
        QVariant again;
        // A QML function without a declared type hands its result back as a QVariant. get() is
        // called while the popup is closed and must still return the very object found earlier.
        QVERIFY(QMetaObject::invokeMethod(lazy, "get", Q_RETURN_ARG(QVariant, again)));
        QCOMPARE(again.value<QObject *>(), popup);
        QVERIFY(QMetaObject::invokeMethod(lazy, "open"));
        QTRY_VERIFY(popup->property("opened").toBool());
        // Still 1 after the second opening, so the popup was reused and not built again.
        QCOMPARE(root->property("built").toInt(), 1);
    }

    // A list fed from a view-model keeps its delegates while only a row's
    // values change (a relative time moving on), and follows new rows.
    void rowsKeepTheirDelegatesWhileTheirKeysStay()
    {
        // The key is the text alone. A row whose time moves from "1m ago" to "2m ago" keeps its
        // key and so counts as the same row, while a new text makes a new row.
        VariantRowsModel rows([](const QVariantMap &row) { return row.value(QStringLiteral("text")).toString(); });
        auto item = [](const char *text, const char *time) {
            return QVariantMap {{QStringLiteral("text"), QString::fromLatin1(text)},
                {QStringLiteral("time"), QString::fromLatin1(time)}};
        };
        rows.setRows({item("Launched Hades", "1m ago"), item("Closed Discord", "5m ago")});
        QQuickView v;
        QQmlComponent component(v.engine());
        component.setData(R"(
import QtQuick
ListView {
    required property var rows
    width: 300; height: 200
    model: rows
    delegate: Text { required property var modelData; width: 300; height: 20; text: modelData.text + " " + modelData.time }
}
)",
            QUrl(QStringLiteral("qrc:/test/Rows.qml")));
        // rows is a required property, so it has to be given while the list is being created. The
        // pointer is declared after the model and the view, which means the list is destroyed
        // before both.
        std::unique_ptr<QObject> created(
            component.createWithInitialProperties({{QStringLiteral("rows"), QVariant::fromValue(&rows)}}));
        auto *list = qobject_cast<QQuickItem *>(created.get());
        QVERIFY2(list, qPrintable(component.errorString()));
        list->setParentItem(v.contentItem());
        v.resize(300, 200);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // Returns the row delegates from top to bottom. The list's content item may hold other
        // children, so only those with a text property are taken.
        auto delegates = [list] {
            QList<QQuickItem *> texts;
            for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems()) {
                if (child->property("text").isValid())
                    texts.append(child);
            }
            // The order of childItems() need not be the order of the rows, so the position on
            // screen decides.
            std::sort(texts.begin(), texts.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
            return texts;
        };
        // These pointers are kept to compare identity later: an equal text in a newly made
        // delegate would not be enough.
        const QList<QQuickItem *> before = delegates();
        QCOMPARE(before.size(), 2);

        // A reset would make the view throw away its delegates, so none may be sent when only
        // values change.
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        rows.setRows({item("Launched Hades", "2m ago"), item("Closed Discord", "5m ago")});
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changed.size(), 1);
        // The first argument of dataChanged is the top left index. Only the first row got a new
        // time, so the one signal has to name row 0.
        QCOMPARE(changed.first().first().toModelIndex().row(), 0);
        // Compares pointers, so it fails if even one delegate was replaced by an identical copy.
        QCOMPARE(delegates(), before);
        QCOMPARE(before.first()->property("text").toString(), QStringLiteral("Launched Hades 2m ago"));

        rows.setRows({item("Launched Hades", "2m ago"), item("Closed Discord", "5m ago")});
        QCOMPARE(changed.size(), 1); // nothing differs: nothing reported

        QSignalSpy counts(&rows, &VariantRowsModel::countChanged);
        rows.setRows(
            {item("Sent a file", "Just now"), item("Launched Hades", "2m ago"), item("Closed Discord", "5m ago")});
        QCOMPARE(counts.size(), 1);
        QCOMPARE(list->property("count").toInt(), 3);
        // The count is right as soon as the model reports the new row, but the view may build the
        // delegate at its next layout, hence the retry.
        QTRY_COMPARE(delegates().size(), 3);
        QCOMPARE(delegates().first()->property("text").toString(), QStringLiteral("Sent a file Just now"));
    }

    // Avatars: the picture fills a circle and nothing shows outside it,
    // whether it comes over the network or as an inline picture being uploaded.
    void roundImageCropsThePictureToACircle()
    {
        // The fake server runs on this machine, and a configured proxy could send the request
        // elsewhere.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // Twice as wide as high, to tell filling from fitting. Filling a 40 by 40 box keeps the
        // full height and cuts 20 pixels from each side; fitting would shrink the picture to 40 by
        // 20 and leave bands above and below it.
        QImage wide(80, 40, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
        testing::FakeHttpServer server;
        server.listen();
        // Only this address is registered, so the request for /none.png gets no picture.
        server.on("GET", QStringLiteral("/photo.png"), testing::FakeHttpServer::Reply::text(200, png, "image/png"));
        const QByteArray inline_ = "data:image/png;base64," + png.toBase64();
        // view() stretches the white Rectangle over the whole window, so a pixel that no picture
        // covers reads as white. The three images start at x 0, 50 and 100, each 40 wide.
        const QByteArray qml = "import QtQuick\nimport Velstrom.Ui\nRectangle { color: \"white\"\n"
                               "RoundImage { objectName: \"net\"; width: 40; height: 40; source: \""
            + server.baseUrl().toUtf8()
            + "/photo.png\" }\n"
              "RoundImage { objectName: \"inline\"; x: 50; width: 40; height: 40; source: \""
            + inline_
            + "\" }\n"
              "RoundImage { objectName: \"missing\"; x: 100; width: 40; height: 40; source: \""
            + server.baseUrl().toUtf8() + "/none.png\" } }";
        const auto v = view(qml);
        QQuickItem *net = findItem(v->contentItem(), QStringLiteral("net"));
        QQuickItem *inlined = findItem(v->contentItem(), QStringLiteral("inline"));
        QQuickItem *missing = findItem(v->contentItem(), QStringLiteral("missing"));
        QVERIFY(net && inlined && missing);
        // Only the network picture is waited for. The inline one carries its bytes in the address
        // and has to be ready by then.
        QTRY_VERIFY(net->property("ready").toBool());
        QVERIFY(inlined->property("ready").toBool());
        // Gives the missing picture time to fail and the loaded ones time to be drawn before the
        // window is grabbed.
        QTest::qWait(100);
        QVERIFY(!missing->property("ready").toBool());
        const QImage frame = v->grabWindow();
        const qreal dpr = frame.devicePixelRatio();
        // Positions are given in scene units, but the grabbed image is in device pixels. With a
        // ratio of 2, the point (20, 20) is read at (40, 40).
        const auto at = [&](int x, int y) { return QColor(frame.pixel(qRound(x * dpr), qRound(y * dpr))); };
        // Each circle has its centre at (20, 20) and a radius of 20. The point (20, 2) is 18 away
        // and inside; (1, 1) is about 27 away and (38, 38) about 25, so both are outside.
        for (const int left : {0, 50}) {
            QCOMPARE(at(left + 20, 20), QColor(Qt::red)); // the middle
            QCOMPARE(at(left + 20, 2), QColor(Qt::red)); // the top of the circle, cropped not squeezed
            QCOMPARE(at(left + 1, 1), QColor(Qt::white)); // the corners stay clear
            QCOMPARE(at(left + 38, 38), QColor(Qt::white));
        }
        // The middle of the image that could not be loaded, at 100 + 20: nothing may be painted
        // there.
        QCOMPARE(at(120, 20), QColor(Qt::white));
    }

    void bindingsFollowTheLanguage()
    {
        // The scene is a plain QtObject, so an engine is enough and no window is opened.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Velstrom.Ui
            QtObject {
                property string plain: Strings.tr("restart_agent")
                property string filled: Strings.tr("copied_code", { code: "VL-NET-001" })
                property string missing: Strings.tr("no_matches")
            })",
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("plain").toString(), QStringLiteral("Restart agent"));
        QCOMPARE(object->property("filled").toString(), QStringLiteral("Copied VL-NET-001"));
        // There is no English text for this key, so the key itself comes back. The Arabic text for
        // it does exist, as the last check shows.
        QCOMPARE(object->property("missing").toString(), QStringLiteral("no_matches"));
        // The object is not created again. Its existing bindings have to be evaluated anew within
        // this call, since the next line reads them without waiting.
        m_locale->setLanguage(QStringLiteral("ar"));
        QCOMPARE(object->property("plain").toString(), QStringLiteral("إعادة تشغيل الوكيل"));
        QCOMPARE(object->property("filled").toString(), QStringLiteral("تم نسخ VL-NET-001"));
        QCOMPARE(object->property("missing").toString(), QStringLiteral("لا توجد نتائج مطابقة"));
    }

    // The switcher has two layouts, and the buttons must carry the same object names in both for
    // the clicks to work.
    void switcherChoosesALanguage_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("compact") << true;
        QTest::newRow("full") << false;
    }

    void switcherChoosesALanguage()
    {
        QFETCH(bool, compact);
        auto v = view(
            QByteArrayLiteral("import QtQuick\nimport Velstrom.Ui\nItem { LanguageSwitcher { width: 400; compact: ")
            + (compact ? "true" : "false") + " } }");
        click(v.get(), QStringLiteral("language_ar"));
        QCOMPARE(m_locale->locale(), QStringLiteral("ar"));
        // The choice has to reach the preferences as well as the running locale.
        QCOMPARE(m_prefs->string(VelstromLocale::preferenceKey), std::optional(QStringLiteral("ar")));
        // Clicking back shows that the buttons still work once the interface has changed to
        // Arabic.
        click(v.get(), QStringLiteral("language_en"));
        QCOMPARE(m_locale->locale(), QStringLiteral("en"));
    }

    void hostPlaysTheExitBeforeTheNextToast()
    {
        auto v = view("import QtQuick\nimport Velstrom.Ui\nItem { ToastHost { anchors.fill: parent } }");
        m_toast->success(QStringLiteral("First"));
        QCOMPARE(m_toast->message(), QStringLiteral("First"));
        // The second request does not replace the first at once: the first message stays until its
        // exit has finished.
        m_toast->success(QStringLiteral("Second"));
        QCOMPARE(m_toast->message(), QStringLiteral("First"));
        // Only the host's exit animation can let the second one in (the grace is 10 s).
        QTRY_COMPARE_WITH_TIMEOUT(m_toast->message(), QStringLiteral("Second"), 3000);
    }

    void swipingTheCardDownDismissesIt()
    {
        auto v = view("import QtQuick\nimport Velstrom.Ui\nItem { ToastHost { anchors.fill: parent } }");
        // Set before the toast goes up. In this mode the controller does not wait for an exit
        // animation, so the test depends on the gesture alone.
        m_toast->setReducedMotion(true);
        m_toast->success(QStringLiteral("Swipe me"));
        QTest::qWait(50);
        // The card sits 16 px above the bottom edge; grab its middle-left, away from the buttons.
        QPoint point(120, 400 - 16 - 44);
        // A press and release without movement on the very spot where the swipe will start, so
        // that only the movement differs between the two.
        QTest::mouseClick(v.get(), Qt::LeftButton, {}, point);
        QTest::qWait(50);
        QVERIFY(m_toast->shown()); // a tap is not a swipe
        QTest::mousePress(v.get(), Qt::LeftButton, {}, point);
        // Six steps of 8 pixels take the pointer from y 340 to 388, still inside the window. The
        // 10 ms between steps make it a drag that builds up, not a single jump.
        for (int i = 0; i < 6; ++i) {
            point.ry() += 8;
            QTest::mouseMove(v.get(), point, 10);
        }
        QTest::mouseRelease(v.get(), Qt::LeftButton, {}, point, 10);
        QTRY_VERIFY_WITH_TIMEOUT(!m_toast->shown(), 2000);
    }

    void bannerCopiesTheCode()
    {
        // The parentheses around the error value make QML read the braces as an object and not as
        // a block of code. The ToastHost is there because a toast needs an attached host to be
        // shown.
        auto v = view(R"(
            import QtQuick
            import Velstrom.Ui
            Item {
                VelstromErrorBanner { width: 500; error: ({ code: "VL-RELAY-003", title: "T", action: "A", technical: "boom" }) }
                ToastHost { anchors.fill: parent }
            })");
        click(v.get(), QStringLiteral("copy_code_strip"));
        // The code and the technical text are joined with a colon; title and action are not
        // copied.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("VL-RELAY-003: boom"));
        QCOMPARE(m_toast->message(), QStringLiteral("Copied VL-RELAY-003: boom"));
    }

    void toolkitKeepsLeftToRightInArabic()
    {
        // No engine is needed, because only the application's direction and the default locale are
        // checked.
        ToolkitLanguage toolkit(nullptr);
        toolkit.apply(QStringLiteral("ar"));
        // Arabic is written from right to left, yet the layout direction must stay as it was; only
        // the locale changes.
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(QLocale().language(), QLocale::Arabic);
        // The default locale belongs to the whole process, so switching back also keeps Arabic
        // from leaking into later tests.
        toolkit.apply(QStringLiteral("en"));
        QCOMPARE(QLocale().language(), QLocale::English);
    }
};

// Creates a GUI application, which windows and the clipboard need. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestUiKitQml)
#include "test_ui_kit_qml.moc"
