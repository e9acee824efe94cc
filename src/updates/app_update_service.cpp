/*
 * Finds out whether a newer build is published, decides whether to prompt for it, and downloads,
 * checks and starts its installer. checkForUpdate compares the installed build with the manifest
 * from fetchManifest and returns an offer, which callers pass back to shouldShowPrompt, snooze or
 * downloadAndInstall. The preferences hold the state shared between these calls: the highest
 * accepted build, and the build and end time of a postponement. The manifest itself is remembered
 * only in this object, for a limited time.
 */
#include "updates/app_update_service.h"

#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "platform/process_runner.h"
#include "updates/installer_launch.h"
#include "updates/installer_signature.h"
#include "updates/update_download.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace velstrom {

AppUpdateService::AppUpdateService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

qint64 AppUpdateService::installedBuild() const
{
    return AppUpdateManifest::parseBuild(m_deps.installedBuildNumber);
}

qint64 AppUpdateService::acceptedBuild() const
{
    return m_deps.prefs->integer(acceptedBuildKey).value_or(0);
}

QUrl AppUpdateService::manifestUrl() const
{
    QUrl url = m_deps.appOrigin;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The base path loses one trailing slash first, so "/app/" and "/app" both lead to
    // "/app/app_version.json". The current time in the query makes each request's address differ,
    // so a cache does not answer with an old manifest.
    url.setPath(path + QStringLiteral("/app_version.json"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("t"), QString::number(m_deps.clock->nowMs()));
    url.setQuery(query);
    return url;
}

// checkForUpdate applies this before making an offer, and downloadAndInstall applies it again
// because its offer comes from the caller. Strict parsing rejects malformed text instead of
// repairing it.
bool AppUpdateService::isAllowedDownloadUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && VelstromEnv::isLoopback(url.host());
}

QCoro::Task<std::optional<AppUpdateManifest>> AppUpdateService::fetchManifest(bool forceRefresh)
{
    const qint64 now = m_deps.clock->nowMs();
    // With the default of 600,000 ms, a manifest fetched at 1,000,000 is reused up to 1,599,999
    // and requested again from 1,600,000.
    if (!forceRefresh && m_manifest && now - m_manifestFetchedAt < m_deps.manifestMemory.count()) {
        std::optional<AppUpdateManifest> remembered = m_manifest;
        co_return remembered;
    }
    HttpRequest request;
    request.url = manifestUrl();
    request.timeout = m_deps.manifestTimeout;
    request.maxBodyBytes = 1024 * 1024;
    request.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")});
    HttpResponse response;
    try {
        response = co_await m_deps.http->send(request);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (response.status != 200)
        co_return std::nullopt;
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        co_return std::nullopt;
    // Only a parsed answer replaces the remembered manifest. The failure paths above return
    // nullopt and leave the earlier one and its time as they were.
    std::optional<AppUpdateManifest> manifest = AppUpdateManifest::fromJson(document.object());
    m_manifest = manifest;
    m_manifestFetchedAt = m_deps.clock->nowMs();
    co_return manifest;
}

QCoro::Task<std::optional<AppUpdateOffer>> AppUpdateService::checkForUpdate(bool forceRefresh)
{
    const qint64 installed = installedBuild();
    const std::optional<AppUpdateManifest> manifest = co_await fetchManifest(forceRefresh);
    if (!manifest)
        co_return std::nullopt;
    if (installed < manifest->build) {
        // With build 57 installed and 60 published, an accepted build of 57 allows the offer, but
        // 60 suppresses it.
        const QString url = manifest->windowsUrl.value_or(QString());
        // An entry we could not check against (bad size or digest, a plain
        // http address outside development) is no offer at all.
        if (manifest->build > acceptedBuild() && !url.isEmpty() && manifest->windowsEntryValid
            && isAllowedDownloadUrl(url)) {
            AppUpdateOffer offer;
            offer.currentVersion = m_deps.installedVersion;
            offer.currentBuild = installed;
            offer.manifest = *manifest;
            offer.downloadUrl = url;
            co_return offer;
        }
        co_return std::nullopt;
    }
    // The installed build is at least the published one here, so it counts as accepted. A build of
    // 0 means the installed number could not be read, and nothing is recorded.
    if (installed > 0)
        raiseAcceptedBuild(installed);
    co_return std::nullopt;
}

// The accepted build only ever rises through here; a lower or equal value is ignored.
void AppUpdateService::raiseAcceptedBuild(qint64 build)
{
    if (build > acceptedBuild())
        m_deps.prefs->setInteger(acceptedBuildKey, build);
}

bool AppUpdateService::shouldShowPrompt(const AppUpdateOffer &offer) const
{
    const qint64 build = offer.manifest.build;
    if (build <= acceptedBuild())
        return false;
    const std::optional<qint64> until = m_deps.prefs->integer(snoozeUntilKey);
    if (!until)
        return true;
    if (m_deps.clock->nowMs() >= *until)
        return true;
    // A postponement covers its own build and lower ones. If 60 was postponed, 61 prompts at once
    // even though the time has not run out.
    return m_deps.prefs->integer(snoozeBuildKey).value_or(0) < build;
}

void AppUpdateService::snooze(const AppUpdateOffer &offer)
{
    constexpr qint64 hour = 60LL * 60 * 1000;
    // A forced update returns after 4 hours (14,400,000 ms), any other after 24 hours (86,400,000
    // ms).
    const qint64 wait = offer.manifest.force ? 4 * hour : 24 * hour;
    m_deps.prefs->setInteger(snoozeBuildKey, offer.manifest.build);
    m_deps.prefs->setInteger(snoozeUntilKey, m_deps.clock->nowMs() + wait);
}

void AppUpdateService::clearSnooze()
{
    m_deps.prefs->remove(snoozeBuildKey);
    m_deps.prefs->remove(snoozeUntilKey);
}

void AppUpdateService::markInstallStarted(const AppUpdateOffer &offer)
{
    // From now on checkForUpdate no longer offers this build, though a higher one still gets
    // through.
    raiseAcceptedBuild(offer.manifest.build);
    snooze(offer);
}

QCoro::Task<> AppUpdateService::downloadAndInstall(
    AppUpdateOffer offer, std::function<void(double)> onProgress, const Cancellation *cancel)
{
    if (!isAllowedDownloadUrl(offer.downloadUrl))
        throw AppUpdateError(QStringLiteral("The update address is not a secure (https) address"));
    UpdateDownloadRequest request;
    request.url = QUrl(offer.downloadUrl);
    request.targetPath = QDir(m_deps.downloadFolder)
                             .filePath(QStringLiteral("velstrom-update.") + QString::number(m_deps.clock->nowMs())
                                 + InstallerLaunch::fileSuffix());
    request.expectedSize = offer.manifest.windowsSize;
    request.expectedSha256 = offer.manifest.windowsSha256;
    request.headerTimeout = m_deps.downloadHeaderTimeout;
    co_await downloadUpdateFile(m_deps.http->manager(), request, onProgress, cancel);
    // The dialog takes 1.0 as the start of the install phase and refuses to cancel from then on.
    if (onProgress)
        onProgress(1.0);

    const QString path = request.targetPath;
    SignatureCheck check;
    try {
        check = co_await m_deps.verifier->verify(path);
    } catch (const std::exception &error) {
        // A verifier that throws counts as a failed check, so the file takes the same path of
        // removal and error as an untrusted one.
        check.trusted = false;
        check.problem = QString::fromUtf8(error.what());
    }
    if (!check.trusted) {
        // Never leave an untrusted program where it could be started later.
        QFile::remove(path);
        throw AppUpdateError(
            check.problem.isEmpty() ? QStringLiteral("The installer's signature could not be checked") : check.problem);
    }

    const ProcessSpec launch = InstallerLaunch::command(path);
    std::optional<qint64> pid;
    try {
        pid = co_await m_deps.processes->startDetached(launch);
    } catch (const std::exception &) {
        pid.reset();
    }
    if (!pid)
        throw AppUpdateError(QStringLiteral("Could not start the Windows updater."), AppUpdateError::Kind::Start);
    // Recorded only once the installer has a process id. A failed download, check or start throws
    // earlier, so the same build can still be offered and tried again.
    markInstallStarted(offer);
}

} // namespace velstrom
