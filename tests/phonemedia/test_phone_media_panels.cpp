// The SMS, calls and photos panels as a user sees them, against the agent
// simulator: rows from the phone, a thread opened and answered, a call
// dialled from the log, thumbnails shown and a photo saved from the viewer.
// With VELSTROM_SHOT_DIR set, each state is also written there as a picture.
#include "agent/agent_rig.h"
#include "agent/agent_sim_process.h"
#include "core/l10n/velstrom_locale.h"
#include "core/l10n/velstrom_strings.h"
#include "fixtures/network_drain.h"
#include "fixtures/quick_window_driver.h"
#include "fixtures/toast_log.h"
#include "phonemedia/phone_calls_model.h"
#include "phonemedia/phone_photos_model.h"
#include "phonemedia/phone_sms_model.h"
#include "ui/app_language.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in as static plugins. Without these two macros the linker may drop
// them, and the imports in the scene would not be found.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_PhoneMediaPlugin)

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// The three panels exist at the same time over the same area, and the panel property just decides
// which one is visible. Their models come from context properties, which must be set before the
// scene is created.
const char kScene[] = R"(
import QtQuick
import Velstrom.Ui
import Velstrom.PhoneMedia
Window {
    property string panel: "sms"
    width: 960; height: 640; visible: true
    color: Theme.pageBackground
    Binding { target: Theme; property: "reducedMotion"; value: true }
    PhoneSmsPanel { anchors.fill: parent; anchors.margins: 24; visible: panel === "sms"; vm: smsModel }
    PhoneCallsPanel { anchors.fill: parent; anchors.margins: 24; visible: panel === "calls"; vm: callsModel }
    PhonePhotosPanel { anchors.fill: parent; anchors.margins: 24; visible: panel === "photos"; vm: photosModel }
}
)";

} // namespace

// The tests share one window, one set of models and one simulator, so each begins by choosing its
// panel and loading its data. Each test uses a different panel, which keeps the lists they count
// apart.
class PhoneMediaPanelsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_files;
    QTemporaryDir m_cache;
    // Each of these three takes the address of the one before, so their order here matters.
    Preferences m_prefs {temporaryPreferencesPath()};
    VelstromLocale m_locale {&m_prefs};
    AppLanguage m_language {&m_locale};
    std::unique_ptr<AgentSimProcess> m_sim;
    std::unique_ptr<AgentRig> m_agent;
    VelstromToast m_toasts {VelstromToast::Timings {}};
    std::unique_ptr<ToastLog> m_log;
    std::unique_ptr<PhoneSmsModel> m_sms;
    std::unique_ptr<PhoneCallsModel> m_calls;
    std::unique_ptr<PhonePhotosModel> m_photos;
    // Declared after the models, so it is destroyed before them, and QML never refers to a model
    // that is gone.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    // Finds an item by its objectName anywhere below the window. The result is null when no item
    // has that name, so the names used here must match the QML.
    QQuickItem *item(const char *name) const { return m_window->findChild<QQuickItem *>(QString::fromLatin1(name)); }

    // Does nothing unless the folder is set, so a normal run does not spend the extra wait. The
    // folder must already exist; it is not created here.
    void shot(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("VELSTROM_SHOT_DIR");
        if (folder.isEmpty())
            return;
        // Lets pending bindings and frames finish, so the picture shows the state just reached.
        QTest::qWait(50);
        m_window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // Turns the event loop for a moment after the switch, so that the newly visible panel is laid
    // out before a test clicks in it.
    void show(const char *panel)
    {
        m_window->setProperty("panel", QString::fromLatin1(panel));
        QTest::qWait(20);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<AgentSimProcess>(QStringList {
            QStringLiteral("--phone-delay-ms"), QStringLiteral("10"), QStringLiteral("--files-dir"), m_files.path()});
        const QString base = m_sim->baseUrl();
        QVERIFY(!base.isEmpty());
        m_agent = std::make_unique<AgentRig>(base);
        m_agent->clock.set(QDateTime::currentDateTimeUtc());
        m_toasts.attachHost();
        m_log = std::make_unique<ToastLog>(&m_toasts);
        // The factor 0.01 shortens the models' waits to a hundredth, so polling does not slow the
        // tests.
        const PhonePanelDeps deps {m_agent->api.get(), &m_toasts, &m_agent->clock, 0.01, m_cache.path()};
        m_sms = std::make_unique<PhoneSmsModel>(deps);
        m_calls = std::make_unique<PhoneCallsModel>(deps);
        m_photos = std::make_unique<PhonePhotosModel>(deps);
        AppLanguage::setInstance(&m_language);
        VelstromToast::setInstance(&m_toasts);
        // Pictures can be taken in Arabic too. The toast checks below build their expected text
        // from the current strings, not from fixed English, so they hold in either language.
        if (qEnvironmentVariable("VELSTROM_SHOT_LANGUAGE") == QLatin1String("ar"))
            m_locale.setLanguage(QStringLiteral("ar"));
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The scene looks these names up while it is being created, so they are set before
        // createSceneWindow.
        m_engine.rootContext()->setContextProperty(QStringLiteral("smsModel"), m_sms.get());
        m_engine.rootContext()->setContextProperty(QStringLiteral("callsModel"), m_calls.get());
        m_engine.rootContext()->setContextProperty(QStringLiteral("photosModel"), m_photos.get());
        m_window = createSceneWindow(m_engine, kScene);
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // What a test leaves loading (the saved tab, a poll) ends before the next
    // test and while the models exist.
    void cleanup()
    {
        // The rig is missing if the setup failed before it was made.
        if (m_agent)
            finishOpenCalls({&m_agent->network});
    }

    void cleanupTestCase()
    {
        // Without a window the setup did not finish and there is nothing to tear down.
        if (!m_window)
            return;
        // The software scene graph frees a picture's texture only on a frame
        // after its cached image went: the panels go, the image cache is
        // emptied and one more frame is drawn before the window goes.
        const QList<QQuickItem *> panels = m_window->contentItem()->childItems();
        // childItems returns a list of its own, so deleting the panels, which takes them out of
        // the window's children, does not disturb the loop.
        qDeleteAll(panels);
        m_window->releaseResources();
        m_window->grabWindow();
        // The window goes here, while the engine and the models still exist.
        m_window.reset();
    }

    // Drives the panel with mouse and keys and checks the model after each step, so both the items
    // and their bindings to the model are covered.
    void smsThreadOpenedAndAnswered()
    {
        show("sms");
        runTask(m_sms->load(false));
        auto *threads = qobject_cast<QQuickItem *>(item("smsThreads"));
        QVERIFY(threads && threads->isVisible());
        QTRY_COMPARE(threads->property("count").toInt(), 3);
        shot(QStringLiteral("sms_threads"));

        // The first row is the newest thread; a click opens it.
        auto *list = qobject_cast<QQuickItem *>(threads->property("contentItem").value<QObject *>());
        QVERIFY(list && !list->childItems().isEmpty());
        QQuickItem *firstRow = nullptr;
        for (QQuickItem *child : list->childItems()) {
            // The list's content item can hold other children than rows, so a row is known by its
            // address property. The order of the children need not be the order on screen, so the
            // smallest y decides which row is first.
            if (child->property("address").isValid() && (!firstRow || child->y() < firstRow->y()))
                firstRow = child;
        }
        QVERIFY(firstRow);
        clickItem(m_window.get(), firstRow);
        QTRY_COMPARE(m_sms->openAddress(), QStringLiteral("+15550142"));
        QTRY_VERIFY(item("smsBubbles")->isVisible());
        QCOMPARE(item("smsBubbles")->property("count").toInt(), 1);

        auto *field = item("smsReplyField");
        clickItem(m_window.get(), field);
        typeText(m_window.get(), QStringLiteral("See you soon"));
        // The typed text has reached the model, which is what the Return key below sends.
        QCOMPARE(m_sms->replyText(), QStringLiteral("See you soon"));
        shot(QStringLiteral("sms_thread"));
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_VERIFY(m_sms->replyText().isEmpty());
        // Clearing the text in the model after sending must empty the field as well.
        QCOMPARE(field->property("text").toString(), QString());
        // Each try loads again before it counts. The thread had 1 message, so 2 means the phone
        // has sent the reply and it came back.
        QTRY_VERIFY_WITH_TIMEOUT(
            (runTask(m_sms->load(true)), item("smsBubbles")->property("count").toInt() == 2), 5000);
    }

    void callDialledFromTheLog()
    {
        show("calls");
        runTask(m_calls->load(false));
        auto *calls = item("callsList");
        QTRY_VERIFY(calls->isVisible());
        shot(QStringLiteral("calls"));
        // The number is set on the model, not typed; the click on the button is what this test
        // drives.
        m_calls->setDialText(QStringLiteral("+1 555 0123"));
        clickItem(m_window.get(), item("callButton"));
        QTRY_COMPARE(m_log->entries.last(),
            QStringLiteral("info: ") + VelstromStrings::current().tr(QStringLiteral("phone_dialing")));
        // The toast alone shows what the panel claims, so the simulator's record is asked whether
        // the number reached the phone.
        const HttpResponse record = runTask(m_agent->api->getFirst(QStringLiteral("/_sim/phone/media"), 5s));
        QVERIFY(QJsonDocument::fromJson(record.body)
                    .object()
                    .value(QStringLiteral("dialled"))
                    .toArray()
                    .contains(QStringLiteral("+1 555 0123")));
    }

    void galleryThumbnailsAndTheViewer()
    {
        show("photos");
        runTask(m_photos->refreshGallery());
        auto *grid = item("galleryGrid");
        QTRY_VERIFY(grid->isVisible());
        QCOMPARE(item("photoCount")->property("text").toString(), m_photos->countText());
        QVERIFY(m_photos->countText().contains(QStringLiteral("3000")));
        // The visible tiles show their pictures once the phone uploaded them.
        auto shownPictures = [this] {
            // Walks the tree of visual items with a list used as a stack. Status 1 is Image.Ready,
            // and isVisible also takes the parents into account, so pictures in the hidden panels
            // are not counted.
            int ready = 0;
            QList<QQuickItem *> pending {m_window->contentItem()};
            while (!pending.isEmpty()) {
                QQuickItem *next = pending.takeLast();
                pending += next->childItems();
                if (next->inherits("QQuickImage") && next->property("status").toInt() == 1 && next->isVisible())
                    ++ready;
            }
            return ready;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownPictures() >= 10, 8000);
        shot(QStringLiteral("gallery"));

        // A tile opens the viewer with the larger picture; "Save to PC" saves it.
        m_photos->requestOpenViewer(2);
        QObject *viewer = m_window->findChild<QObject *>(QStringLiteral("phonePhotoViewer"));
        QVERIFY(viewer);
        // A function written in QML takes its arguments as QVariant, so the id must be passed as
        // one for the call to be found. Index 2 above and "img-3" are the same photo, as the list
        // counts from 0.
        QMetaObject::invokeMethod(viewer, "showPhoto", Q_ARG(QVariant, QStringLiteral("img-3")));
        QTRY_VERIFY(viewer->property("opened").toBool());
        // Asks for one picture more than the ten waited for before, to leave room for the viewer's
        // own.
        QTRY_VERIFY_WITH_TIMEOUT(shownPictures() >= 11, 8000);
        shot(QStringLiteral("viewer"));
        auto *save = m_window->findChild<QQuickItem *>(QStringLiteral("saveToPcButton"));
        QVERIFY(save);
        clickItem(m_window.get(), save);
        // Saving closes the viewer. The success toast comes later, when the phone has delivered
        // the photo, hence the longer wait below.
        QTRY_VERIFY(!viewer->property("visible").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.last(),
            QStringLiteral("success: ") + VelstromStrings::current().tr(QStringLiteral("phone_photo_saved")), 8000);
        QCOMPARE(m_photos->saved()->count(), 1);
        m_photos->setPhotoTab(1);
        QTRY_VERIFY(item("savedGrid")->isVisible());
        shot(QStringLiteral("saved"));
    }
};

// The window and its input events need a GUI application, which this macro creates.
QTEST_MAIN(PhoneMediaPanelsTest)
#include "test_phone_media_panels.moc"
