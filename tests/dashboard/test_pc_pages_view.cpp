// The home and sessions pages in a window, on the agent simulator: an idle
// page draws no frame, the narrow sessions page lists every entry in one
// scrolling list, and the phones panel shows a failed cloud read.
#include "agent/activity_feed_loader.h"
#include "agent/agent_rig.h"
#include "agent/agent_sim_process.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "core/l10n/velstrom_locale.h"
#include "desktop/dashboard/dashboard_view_model.h"
#include "desktop/dashboard/linked_phones_source.h"
#include "desktop/dashboard/pc_pages.h"
#include "desktop/dashboard/sessions_view_model.h"
#include "desktop/library/catalog_launcher.h"
#include "desktop/library/library_page_model.h"
#include "fixtures/quick_window_driver.h"
#include "ui/app_language.h"
#include "ui/velstrom_toast.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DashboardPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

class Phones final : public LinkedPhonesSource {
public:
    QVariantList devices;
    bool failing = false;
    QCoro::Task<QVariantList> listDevicesForDesktop() override
    {
        if (failing)
            throw std::runtime_error("the cloud read of the devices failed");
        QVariantList copy = devices; // QCoro 0.8 moves a returned member out
        co_return copy;
    }
};

const char kScene[] = R"(
import QtQuick
import Velstrom.Ui
Window {
    id: root
    property url page
    width: 1280; height: 680; visible: true
    color: Theme.pageBackground
    Loader { objectName: "pageLoader"; anchors.fill: parent; source: root.page }
}
)";

// The pages' view-models on a steady simulator, as the application wires them.
struct PagesRig {
    AgentSimProcess sim {{QStringLiteral("--steady")}};
    QString base = sim.baseUrl();
    AgentRig rig {base};
    // Now, held still so a test can move the relative times on.
    ManualClock clock {QDateTime::currentDateTime()};
    VelstromLocale locale {&rig.prefs};
    AppLanguage language {&locale};
    VelstromToast toast {VelstromToast::Timings {}};
    PcDataService data {rig.api.get(), &rig.cache};
    PcCatalogService catalog {rig.api.get(), &rig.cache};
    ActivityFeedLoader loader {rig.api.get(), &rig.credentials, &rig.cache, &rig.prefs, nullptr};
    CatalogLauncher launcher {rig.api.get(), nullptr};
    Phones phones;
    DashboardViewModel dashboard {&loader, &catalog, &data, &launcher, &phones, &clock};
    SessionsViewModel sessions {&loader, rig.api.get(), &launcher, &clock};
    LibraryPageModel games {&catalog, LibraryPageModel::Kind::Games};
    LibraryPageModel apps {&catalog, LibraryPageModel::Kind::Apps};
    PcPages pages {&dashboard, &sessions, &games, &apps, &launcher};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    PagesRig()
    {
        AppLanguage::setInstance(&language);
        VelstromToast::setInstance(&toast);
        PcPages::setInstance(&pages);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    ~PagesRig()
    {
        window.reset();
        PcPages::setInstance(nullptr);
    }

    bool show(const QString &file, QSize size)
    {
        window = createSceneWindow(engine, kScene);
        if (!window)
            return false;
        window->resize(size);
        window->setProperty("page", QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Dashboard/qml/") + file));
        return QTest::qWaitForWindowExposed(window.get());
    }

    QQuickItem *item(const QString &name) const { return window->findChild<QQuickItem *>(name); }
};

} // namespace

class TestPcPagesView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anIdleHomePageDrawsNoFrame()
    {
        PagesRig r;
        QVERIFY(!r.base.isEmpty());
        r.phones.devices = {QVariantMap {{u"name"_qs, u"Pixel"_qs}, {u"isMobile"_qs, true}, {u"online"_qs, true}}};
        runTask(r.catalog.refresh(true, true));
        runTask(r.data.refresh());
        QVERIFY(r.show(u"DashboardPage.qml"_qs, QSize(1280, 680)));
        runTask(r.dashboard.load(false));
        QTRY_VERIFY(r.item(u"dashboardGrid"_qs) && r.item(u"dashboardGrid"_qs)->isVisible());
        QTest::qWait(1200); // entrances end

        int frames = 0;
        connect(r.window.get(), &QQuickWindow::frameSwapped, r.window.get(), [&] { ++frames; });
        // Every poller of the page comes round with what the page already shows.
        runTask(r.data.refresh());
        runTask(r.catalog.refresh(true, true));
        runTask(r.dashboard.load(true));
        QTest::qWait(600);
        QCOMPARE(frames, 0);

        // Relative times moving on change a few texts; the rows must not
        // enter again (a fade of every row would draw for a quarter second).
        r.clock.advance(3 * 60 * 1000);
        runTask(r.dashboard.load(true));
        QTRY_VERIFY(frames > 0);
        QTest::qWait(600);
        QVERIFY2(frames <= 3, qPrintable(QStringLiteral("%1 frames").arg(frames)));
        frames = 0;

        // A real change does draw, so the count above means something.
        QVERIFY(runTask(r.launcher.launchGame(QJsonObject {{u"id"_qs, u"620"_qs}})));
        QTRY_VERIFY_WITH_TIMEOUT(frames > 0, 5000);
    }

    void theNarrowSessionsPageListsEveryEntry()
    {
        PagesRig r;
        QVERIFY(!r.base.isEmpty());
        const QStringList ids = {u"620"_qs, u"1145360"_qs, u"413150"_qs, u"1086940"_qs};
        for (int i = 0; i < 9; ++i)
            QVERIFY(runTask(r.launcher.launchGame(QJsonObject {{u"id"_qs, ids.at(i % ids.size())}})));
        // The minimum window with the sidebar panel leaves a narrow page.
        QVERIFY(r.show(u"DesktopSessionsScreen.qml"_qs, QSize(700, 560)));
        // Each launch reloads the history quietly; wait for the last of them.
        QTRY_VERIFY(!r.sessions.loading() && r.sessions.historyRows().size() >= 9);
        const int entries = int(r.sessions.historyRows().size());

        QQuickItem *list = r.item(u"historyList"_qs);
        QQuickItem *body = r.item(u"sessionsBody"_qs);
        QVERIFY(list && body);
        QTRY_COMPARE(list->property("count").toInt(), entries);
        // The card holds every row; the page is the one list that scrolls.
        QVERIFY(list->height() >= entries * 48.0);
        QVERIFY(!list->property("interactive").toBool());
        QVERIFY(body->property("interactive").toBool());
        QVERIFY(body->property("contentHeight").toReal() > body->height());

        // Wide, the card keeps its height and the history scrolls inside it.
        r.window->resize(1100, 680);
        QTRY_VERIFY(list->property("interactive").toBool());
        QVERIFY(!body->property("interactive").toBool());
    }

    void thePhonesPanelShowsAFailedRead()
    {
        PagesRig r;
        QVERIFY(!r.base.isEmpty());
        r.phones.failing = true;
        QVERIFY(r.show(u"DashboardPage.qml"_qs, QSize(1280, 680)));
        runTask(r.dashboard.load(false));
        QTRY_VERIFY(r.item(u"phonesError"_qs) && r.item(u"phonesError"_qs)->isVisible());

        // With a list known, the list stays and the heading carries the mark.
        r.phones.failing = false;
        r.phones.devices = {QVariantMap {{u"name"_qs, u"Pixel"_qs}, {u"isMobile"_qs, true}, {u"online"_qs, true}}};
        runTask(r.dashboard.load(true));
        QTRY_VERIFY(!r.item(u"phonesError"_qs)->isVisible());
        r.phones.failing = true;
        runTask(r.dashboard.load(true));
        QTRY_VERIFY(r.item(u"phonesStale"_qs) && r.item(u"phonesStale"_qs)->isVisible());
        QCOMPARE(r.dashboard.phones().size(), 1);
    }
};

QTEST_MAIN(TestPcPagesView)
#include "test_pc_pages_view.moc"
