/*
 * Creates the view-models behind the home, sessions, games and apps pages and bundles them into
 * one PcPages object for QML. One launcher is shared by the dashboard, the sessions and the
 * bundle. The constructor also gives the QML engine a network factory that caches images on disk,
 * then registers the four page addresses with the shell.
 */
#include "app/pc_pages_runtime.h"

#include "app/app_context.h"
#include "app/registry_linked_phones.h"
#include "desktop/dashboard/pc_pages.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_shell.h"
#include "desktop/library/image_cache_network_factory.h"

#include <QQmlEngine>
#include <QStandardPaths>

namespace velstrom {

// The initializers follow the member order, because later view-models take raw pointers to earlier
// ones. A non-null `phones` is borrowed, not owned, and has to outlive the dashboard; the registry
// adapter is built either way but then goes unused. Games and apps are the same model class, told
// apart by Kind.
PcPagesRuntime::PcPagesRuntime(
    AppContext &context, DesktopShell &shell, QQmlEngine &engine, LinkedPhonesSource *phones, QObject *parent)
    : QObject(parent)
    , m_imageCache(std::make_unique<ImageCacheNetworkFactory>(
          QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images")))
    , m_launcher(std::make_unique<CatalogLauncher>(&context.agentApi(), &context.toasts()))
    , m_phones(std::make_unique<RegistryLinkedPhones>(&context.deviceRegistry()))
    , m_dashboard(std::make_unique<DashboardViewModel>(&context.activityFeed(), &context.pcCatalog(), &context.pcData(),
          m_launcher.get(), phones ? phones : m_phones.get(), &context.clock()))
    , m_sessions(std::make_unique<SessionsViewModel>(
          &context.activityFeed(), &context.agentApi(), m_launcher.get(), &context.clock()))
    , m_games(std::make_unique<LibraryPageModel>(&context.pcCatalog(), LibraryPageModel::Kind::Games))
    , m_apps(std::make_unique<LibraryPageModel>(&context.pcCatalog(), LibraryPageModel::Kind::Apps))
    , m_pages(
          std::make_unique<PcPages>(m_dashboard.get(), m_sessions.get(), m_games.get(), m_apps.get(), m_launcher.get()))
{
    // Covers come from the network once, then from disk.
    engine.setNetworkAccessManagerFactory(m_imageCache.get());
    PcPages::setInstance(m_pages.get());

    const QString pages = QStringLiteral("qrc:/qt/qml/Velstrom/Dashboard/qml/");
    shell.registerPage(DesktopNavId::home, QUrl(pages + QStringLiteral("DashboardPage.qml")));
    shell.registerPage(DesktopNavId::sessions, QUrl(pages + QStringLiteral("DesktopSessionsScreen.qml")));
    shell.registerPage(DesktopNavId::games, QUrl(pages + QStringLiteral("DesktopGamesScreen.qml")));
    shell.registerPage(DesktopNavId::apps, QUrl(pages + QStringLiteral("DesktopAppsScreen.qml")));
}

PcPagesRuntime::~PcPagesRuntime()
{
    // The instance is cleared while the bundle still exists; the members go after this body.
    PcPages::setInstance(nullptr);
}

} // namespace velstrom
