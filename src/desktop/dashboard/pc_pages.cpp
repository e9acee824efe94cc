/*
 * Keeps the one PcPages object that C++ builds and hands it to the QML engine on request.
 * setInstance must run before create, which asserts on a null instance.
 */
#include "desktop/dashboard/pc_pages.h"

#include "desktop/dashboard/dashboard_view_model.h"
#include "desktop/dashboard/sessions_view_model.h"
#include "desktop/library/catalog_launcher.h"
#include "desktop/library/library_page_model.h"

#include <QJSEngine>

namespace velstrom {

namespace {
PcPages *s_instance = nullptr;
}

PcPages::PcPages(DashboardViewModel *dashboard, SessionsViewModel *sessions, LibraryPageModel *games,
    LibraryPageModel *apps, CatalogLauncher *launcher, QObject *parent)
    : QObject(parent)
    , dashboard(dashboard)
    , sessions(sessions)
    , games(games)
    , apps(apps)
    , launcher(launcher)
{
}

void PcPages::setInstance(PcPages *instance)
{
    s_instance = instance;
}

PcPages *PcPages::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "PcPages::create", "the composition root makes the pages' models before QML loads");
    // Without C++ ownership the engine would treat the singleton as its own and delete it at
    // shutdown.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

} // namespace velstrom
