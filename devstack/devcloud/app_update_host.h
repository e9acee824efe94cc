#pragma once

#include "http_types.h"

namespace velstrom::devcloud {

// The application's update files on the app origin: "/app_version.json" and
// the installers under "/updates/<name>", both served from the data folder.
// Loopback callers change them through "/_dev/appUpdate/…".
class AppUpdateHost {
public:
    explicit AppUpdateHost(QString dataDir);

    HttpServerResponse manifest(const HttpServerRequest &request) const;
    // segments after "updates".
    HttpServerResponse installer(const QStringList &segments, const HttpServerRequest &request) const;
    // segments after "_dev/appUpdate".
    HttpServerResponse handleAdmin(const QStringList &segments, const HttpServerRequest &request);

    static bool isSafeFileName(const QString &name);

private:
    QString manifestPath() const;
    QString installerDir() const;

    QString m_dataDir;
};

} // namespace velstrom::devcloud
