/*
 * Serves an update manifest and installer files from the data folder and lets loopback callers
 * replace them. Reads answer with a file path for the response instead of loading the bytes, and
 * admin writes go to the same paths, so an upload is what the next GET finds.
 */
#include "app_update_host.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace velstrom::devcloud {

namespace {

HttpServerResponse fail(int status, const QString &message)
{
    return HttpServerResponse::json(status, {{QStringLiteral("error"), message}});
}

// QSaveFile writes to a temporary file and renames it on commit, so readers see the old or the new
// content, not half of one. If opening or writing falls short, commit is skipped and the old file
// stays.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

AppUpdateHost::AppUpdateHost(QString dataDir)
    : m_dataDir(std::move(dataDir))
{
}

QString AppUpdateHost::manifestPath() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("app_version.json"));
}

QString AppUpdateHost::installerDir() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("updates"));
}

bool AppUpdateHost::isSafeFileName(const QString &name)
{
    // The first character cannot be a dot, so ".." and ".hidden" fail while "setup-1.2.exe"
    // passes. A slash is in neither set, so "a/b" fails too.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,99}$"));
    return safe.match(name).hasMatch();
}

HttpServerResponse AppUpdateHost::manifest(const HttpServerRequest &request) const
{
    if (request.method != "GET")
        return fail(405, QStringLiteral("GET only"));
    if (!QFile::exists(manifestPath()))
        return fail(404, QStringLiteral("no app_version.json published"));
    HttpServerResponse response;
    response.filePath = manifestPath();
    // Keeps caches from storing the manifest, so a newly published one is seen on the next
    // request.
    response.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    return response;
}

HttpServerResponse AppUpdateHost::installer(const QStringList &segments, const HttpServerRequest &request) const
{
    if (request.method != "GET")
        return fail(405, QStringLiteral("GET only"));
    // value(0) gives an empty string for an empty list, where at(0) would assert.
    const QString name = segments.value(0);
    const QString path = QDir(installerDir()).filePath(name);
    // The order matters: the name is checked before the disk is touched, and each failure gives
    // the same 404.
    if (segments.size() != 1 || !isSafeFileName(name) || !QFile::exists(path))
        return fail(404, QStringLiteral("no such update file"));
    HttpServerResponse response;
    response.contentType = "application/octet-stream";
    response.filePath = path;
    return response;
}

HttpServerResponse AppUpdateHost::handleAdmin(const QStringList &segments, const HttpServerRequest &request)
{
    // Comes first so that other callers are turned away before any body is read.
    if (!request.peer.isLoopback())
        return fail(403, QStringLiteral("development endpoints answer loopback callers only"));
    if (request.method != "PUT")
        return fail(405, QStringLiteral("PUT only"));
    // 16 << 20 is 16777216 bytes, or 16 MiB, and the limit holds for manifests and installers
    // alike.
    const QByteArray body = request.readBody(16LL << 20);
    if (segments == QStringList {QStringLiteral("manifest")}) {
        // Published as given, so a broken manifest can be tried on purpose;
        // only the body's own size is bounded.
        if (!QDir().mkpath(m_dataDir) || !writeFile(manifestPath(), body))
            return fail(500, QStringLiteral("cannot write app_version.json"));
        return HttpServerResponse::json(200, {{QStringLiteral("bytes"), body.size()}});
    }
    if (segments.size() == 2 && segments.at(0) == QStringLiteral("files")) {
        const QString name = segments.at(1);
        if (!isSafeFileName(name))
            return fail(400, QStringLiteral("file names are letters, digits, '.', '_' and '-'"));
        // mkpath also succeeds when the folder exists, so the first upload creates it and later
        // ones pass through.
        if (!QDir().mkpath(installerDir()) || !writeFile(QDir(installerDir()).filePath(name), body))
            return fail(500, QStringLiteral("cannot write the update file"));
        return HttpServerResponse::json(200, {{QStringLiteral("bytes"), body.size()}});
    }
    return fail(404, QStringLiteral("unknown appUpdate call"));
}

} // namespace velstrom::devcloud
