#pragma once

#include "updates/app_update_manifest.h"

#include <QDir>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace velstrom {

class Cancellation;
class Clock;
class HttpClient;
class InstallerSignatureVerifier;
class Preferences;
class ProcessRunner;

// The version manifest, the offer, its postponement, and the verified
// download and silent start of the Windows installer.
class AppUpdateService : public QObject {
    Q_OBJECT
public:
    static inline const QString acceptedBuildKey = QStringLiteral("beta_update_accepted_build");
    static inline const QString snoozeBuildKey = QStringLiteral("beta_update_snooze_build");
    static inline const QString snoozeUntilKey = QStringLiteral("beta_update_snooze_until");

    struct Deps {
        HttpClient *http = nullptr;
        Preferences *prefs = nullptr;
        const Clock *clock = nullptr;
        ProcessRunner *processes = nullptr;
        InstallerSignatureVerifier *verifier = nullptr;
        QUrl appOrigin;
        QString installedVersion;
        QString installedBuildNumber;
        // Where the installer is written before it is checked and started.
        QString downloadFolder = QDir::tempPath();
        std::chrono::milliseconds manifestTimeout {12'000};
        std::chrono::milliseconds manifestMemory {600'000};
        std::chrono::milliseconds downloadHeaderTimeout {600'000};
    };

    explicit AppUpdateService(Deps deps, QObject *parent = nullptr);

    QString installedVersion() const { return m_deps.installedVersion; }
    qint64 installedBuild() const;
    qint64 acceptedBuild() const;

    QCoro::Task<std::optional<AppUpdateManifest>> fetchManifest(bool forceRefresh);
    QCoro::Task<std::optional<AppUpdateOffer>> checkForUpdate(bool forceRefresh = false);
    bool shouldShowPrompt(const AppUpdateOffer &offer) const;
    void snooze(const AppUpdateOffer &offer);
    void clearSnooze();
    void markInstallStarted(const AppUpdateOffer &offer);

    // Streams the installer to the download folder, checks its length,
    // digest and code signature, and only then starts it silently. Throws
    // AppUpdateError; a file that fails any check is deleted.
    QCoro::Task<> downloadAndInstall(
        AppUpdateOffer offer, std::function<void(double)> onProgress, const Cancellation *cancel = nullptr);

    // A download address this build may fetch from: https, or loopback for
    // the development stack.
    static bool isAllowedDownloadUrl(const QString &url);

private:
    QUrl manifestUrl() const;
    void raiseAcceptedBuild(qint64 build);

    Deps m_deps;
    std::optional<AppUpdateManifest> m_manifest;
    qint64 m_manifestFetchedAt = 0;
};

} // namespace velstrom
