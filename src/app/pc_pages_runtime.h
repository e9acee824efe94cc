#pragma once

#include <QObject>

#include <memory>

class QQmlEngine;

namespace velstrom {

class AppContext;
class CatalogLauncher;
class DashboardViewModel;
class DesktopShell;
class ImageCacheNetworkFactory;
class LibraryPageModel;
class LinkedPhonesSource;
class PcPages;
class RegistryLinkedPhones;
class SessionsViewModel;

// The PC pages of the shell (home, sessions, games, apps): their view-models,
// created once, handed to QML and registered with the shell's destinations.
class PcPagesRuntime final : public QObject {
    Q_OBJECT
public:
    // `phones` replaces the device registry as the home page's phones (the screenshot tour's seeded ones).
    PcPagesRuntime(AppContext &context, DesktopShell &shell, QQmlEngine &engine, LinkedPhonesSource *phones = nullptr,
        QObject *parent = nullptr);
    ~PcPagesRuntime() override;

    DashboardViewModel &dashboard() const { return *m_dashboard; }
    SessionsViewModel &sessions() const { return *m_sessions; }
    CatalogLauncher &launcher() const { return *m_launcher; }

private:
    std::unique_ptr<ImageCacheNetworkFactory> m_imageCache;
    std::unique_ptr<CatalogLauncher> m_launcher;
    std::unique_ptr<RegistryLinkedPhones> m_phones;
    std::unique_ptr<DashboardViewModel> m_dashboard;
    std::unique_ptr<SessionsViewModel> m_sessions;
    std::unique_ptr<LibraryPageModel> m_games;
    std::unique_ptr<LibraryPageModel> m_apps;
    std::unique_ptr<PcPages> m_pages;
};

} // namespace velstrom
