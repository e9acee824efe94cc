#pragma once

#include "desktop/dashboard/dashboard_view_model.h"
#include "desktop/dashboard/sessions_view_model.h"
#include "desktop/library/catalog_launcher.h"
#include "desktop/library/library_page_model.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// Hands the home, library, apps and sessions pages their view-models; the
// composition root creates them and sets the instance before QML loads.
class PcPages final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Plain QObject pointers: QML reads their properties by name.
    Q_PROPERTY(QObject *dashboard READ dashboardObject CONSTANT)
    Q_PROPERTY(QObject *sessions READ sessionsObject CONSTANT)
    Q_PROPERTY(QObject *games READ gamesObject CONSTANT)
    Q_PROPERTY(QObject *apps READ appsObject CONSTANT)
    Q_PROPERTY(QObject *launcher READ launcherObject CONSTANT)
public:
    PcPages(DashboardViewModel *dashboard, SessionsViewModel *sessions, LibraryPageModel *games, LibraryPageModel *apps,
        CatalogLauncher *launcher, QObject *parent = nullptr);

    static void setInstance(PcPages *instance);
    QObject *dashboardObject() const { return dashboard; }
    QObject *sessionsObject() const { return sessions; }
    QObject *gamesObject() const { return games; }
    QObject *appsObject() const { return apps; }
    QObject *launcherObject() const { return launcher; }
    static PcPages *create(QQmlEngine *, QJSEngine *);

    DashboardViewModel *dashboard;
    SessionsViewModel *sessions;
    LibraryPageModel *games;
    LibraryPageModel *apps;
    CatalogLauncher *launcher;
};

} // namespace velstrom
