// Renders the stats overlay against the agent simulator into PNG files: the
// floating card over the home page, the settings page and the gaming form,
// in English and Arabic. Usage: velstrom_overlay_shots [folder]
#include "agent/activity_feed_loader.h"
#include "agent/agent_rig.h"
#include "agent/agent_sim_process.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "desktop/dashboard/dashboard_view_model.h"
#include "desktop/dashboard/linked_phones_source.h"
#include "desktop/dashboard/pc_pages.h"
#include "desktop/dashboard/sessions_view_model.h"
#include "desktop/library/catalog_launcher.h"
#include "desktop/library/library_page_model.h"
#include "fixtures/shot_tool.h"
#include "overlay_rig.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Statically linked QML modules must be referenced by name, or the linker may drop them and the
// imports fail. Library and Dashboard are here because the home page is rendered too.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OverlayPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DashboardPlugin)

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Gives the dashboard an empty device list at once, so its load needs no phone service.
class NoPhones final : public LinkedPhonesSource {
public:
    QCoro::Task<QVariantList> listDevicesForDesktop() override { co_return QVariantList {}; }
};

} // namespace

// Exits with 1 if the simulator gives no address or the window does not load. Later services hold
// pointers to earlier ones, so the declaration order is also the safe order of destruction.
int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks its platform plugin while it is constructed.
    preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const QString folder = shotFolder(argc, argv, QStringLiteral("/tmp/velstrom-overlay-shots"));

    AgentSimProcess sim;
    const QString base = sim.baseUrl();
    if (base.isEmpty())
        return 1;
    AgentRig agent(base);
    SystemClock clock;
    PcDataService data(agent.api.get(), &agent.cache);
    PcCatalogService catalog(agent.api.get(), &agent.cache);
    ActivityFeedLoader loader(agent.api.get(), &agent.credentials, &agent.cache, &agent.prefs, nullptr);
    CatalogLauncher launcher(agent.api.get(), nullptr);
    NoPhones phones;
    DashboardViewModel dashboard(&loader, &catalog, &data, &launcher, &phones, &clock);
    SessionsViewModel sessions(&loader, agent.api.get(), &launcher, &clock);
    LibraryPageModel games(&catalog, LibraryPageModel::Kind::Games);
    LibraryPageModel apps(&catalog, LibraryPageModel::Kind::Apps);
    PcPages pages(&dashboard, &sessions, &games, &apps, &launcher);
    PcPages::setInstance(&pages);

    DesktopShell::Deps deps;
    deps.api = agent.api.get();
    // With an hour between polls, the running game changes at the explicit fetchRunningGame()
    // calls and not in the middle of a picture.
    deps.runningGamePoll = 1h;
    OverlayRig rig(deps, &data);
    rig.shell->registerPage(DesktopNavId::home, QUrl(u"qrc:/qt/qml/Velstrom/Dashboard/qml/DashboardPage.qml"_qs));
    rig.overlay.setEnabled(true);
    rig.overlay.setPosition(QPointF(720, 24));
    // The data is fetched before the window exists, so the first picture already has figures.
    runTask(catalog.refresh(true, true));
    runTask(data.refresh());
    runTask(dashboard.load(false));
    if (!rig.load())
        return 1;

    // Each pass writes three pictures, such as overlay_card_home_en.png, and has to end with the
    // main window back and the game closed, because the next language starts from there.
    for (const QString &code : {u"en"_qs, u"ar"_qs}) {
        rig.locale.setLanguage(code);
        rig.shell->navigate(DesktopNavId::home);
        saveShot(rig.window.get(), folder + QStringLiteral("/overlay_card_home_%1.png").arg(code), 600);
        rig.shell->navigate(DesktopNavId::overlay);
        saveShot(rig.window.get(), folder + QStringLiteral("/overlay_settings_%1.png").arg(code), 400);

        // A game starts: the window becomes the card.
        runTask(launcher.launchGame(QJsonObject {{u"id"_qs, u"1145360"_qs}, {u"name"_qs, u"Hades"_qs}}));
        // Tells the shell about the launched game now, since its own poll is an hour away.
        runTask(rig.shell->fetchRunningGame());
        // A timeout is reported but does not stop the run: the picture is still saved and the exit
        // code stays 0.
        if (!QTest::qWaitFor([&] { return rig.hudWindow->applied(); }, 3000))
            std::fprintf(stderr, "the gaming form was not applied in time\n");
        saveShot(rig.window.get(), folder + QStringLiteral("/overlay_hud_%1.png").arg(code), 300);
        rig.tray->showMainWindow();
        // A missing pid reads as undefined, and the close request is then skipped.
        const QJsonObject running = rig.shell->runningGame();
        if (const auto pid = running.value(u"pid"_qs); !pid.isUndefined())
            runTask(agent.api->getFirst(u"/close/"_qs + QString::number(pid.toInteger()), 3s));
        // Lets the shell see that the game has gone before the next pass launches it again.
        runTask(rig.shell->fetchRunningGame());
    }
    return 0;
}
