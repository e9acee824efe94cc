// Renders the home, library, apps and sessions pages against the agent
// simulator into PNG files at 1280x720 and 960x600, for looking at them
// without a display. Usage: velstrom_pages_shots [folder]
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
#include "fixtures/shot_tool.h"
#include "ui/app_language.h"
#include "ui/velstrom_toast.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Statically linked QML plugins must be imported by name, or the linker may drop them and the
// engine cannot find their modules.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DashboardPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Stands in for the real device source with two fixed phones, one online and one offline, so the
// dashboard shows both states without an account or a network.
class TwoPhones final : public LinkedPhonesSource {
public:
    QCoro::Task<QVariantList> listDevicesForDesktop() override
    {
        co_return QVariantList {
            QVariantMap {{u"name"_qs, u"Pixel 8 Pro"_qs}, {u"isMobile"_qs, true}, {u"online"_qs, true}},
            QVariantMap {{u"name"_qs, u"iPhone 15"_qs}, {u"isMobile"_qs, true}, {u"online"_qs, false}}};
    }
};

// A bare window whose page property feeds the Loader. Setting that property from C++ swaps the
// visible page while the window and the engine stay the same.
const char *kScene = R"(
import QtQuick
Window {
    id: root
    property url page
    visible: true
    color: "#0A0A0B"
    Loader { anchors.fill: parent; source: root.page }
}
)";

} // namespace

int main(int argc, char **argv)
{
    // Has to run before QGuiApplication is built, because Qt picks its platform plugin in that
    // constructor.
    testing::preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const QString folder = testing::shotFolder(argc, argv, QStringLiteral("/tmp/velstrom-shots"));

    AgentSimProcess sim;
    const QString base = sim.baseUrl();
    // An empty address means there is no agent to render against, so the tool ends with a failing
    // exit code before it builds anything else.
    if (base.isEmpty())
        return 1;
    AgentRig rig(base);
    SystemClock clock;
    Preferences prefs(temporaryPreferencesPath());
    VelstromLocale locale(&prefs);
    AppLanguage language(&locale);
    VelstromToast toast {VelstromToast::Timings {}};
    // The instances hold pointers to objects on this stack frame. They are set before the QML
    // engine exists, and since the engine is declared later, it is destroyed before the objects it
    // may use.
    AppLanguage::setInstance(&language);
    VelstromToast::setInstance(&toast);

    PcDataService data(rig.api.get(), &rig.cache);
    PcCatalogService catalog(rig.api.get(), &rig.cache);
    ActivityFeedLoader loader(rig.api.get(), &rig.credentials, &rig.cache, &rig.prefs, nullptr);
    CatalogLauncher launcher(rig.api.get(), &toast);
    TwoPhones phones;
    DashboardViewModel dashboard(&loader, &catalog, &data, &launcher, &phones, &clock);
    SessionsViewModel sessions(&loader, rig.api.get(), &launcher, &clock);
    // Two models share one catalog and differ by kind, so a single refresh of the catalog serves
    // both pages.
    LibraryPageModel games(&catalog, LibraryPageModel::Kind::Games);
    LibraryPageModel apps(&catalog, LibraryPageModel::Kind::Apps);
    PcPages pages(&dashboard, &sessions, &games, &apps, &launcher);
    PcPages::setInstance(&pages);

    // One app and one game are launched before anything is loaded, so whatever the agent keeps
    // about them is there when the view models ask.
    runTask(launcher.launchApp(QJsonObject {{u"exe"_qs, u"C:/Apps/Spotify/Spotify.exe"_qs}}));
    runTask(launcher.launchGame(QJsonObject {{u"id"_qs, u"1145360"_qs}}));
    // Each load runs to its end before the next one starts and before the engine is created, so
    // the pages open on filled models and not on a loading state.
    runTask(catalog.refresh(true, true));
    runTask(data.refresh());
    runTask(dashboard.load(false));
    runTask(sessions.load());

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kScene);
    // loadData reports a broken scene through an empty list of root objects, and constFirst()
    // below needs at least one.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const QList<QPair<QString, QString>> screens
        = {{u"dashboard"_qs, u"DashboardPage.qml"_qs}, {u"library"_qs, u"DesktopGamesScreen.qml"_qs},
            {u"apps"_qs, u"DesktopAppsScreen.qml"_qs}, {u"sessions"_qs, u"DesktopSessionsScreen.qml"_qs}};
    // Two sizes times four screens give eight files, named like dashboard-1280x720.png.
    for (const QSize size : {QSize(1280, 720), QSize(960, 600)}) {
        window->resize(size);
        for (const auto &[name, file] : screens) {
            // The new URL differs from the previous one at each step, also when the size changes
            // and the list goes from sessions back to dashboard, so the Loader builds a fresh page
            // for each shot.
            window->setProperty("page", QUrl(u"qrc:/qt/qml/Velstrom/Dashboard/qml/"_qs + file));
            testing::saveShot(
                window, folder + QStringLiteral("/%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()), 900);
        }
    }
    return 0;
}
