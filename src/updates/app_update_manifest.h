#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velstrom {

// The published version manifest, "app_version.json".
struct AppUpdateManifest {
    QString version;
    qint64 build = 0;
    QString notes;
    bool force = false;
    std::optional<QString> androidUrl;
    std::optional<QString> windowsUrl;
    // The Windows installer's announced length and SHA-256 (lower-case hex),
    // when the manifest gives them. A malformed one leaves the entry unusable.
    std::optional<qint64> windowsSize;
    QByteArray windowsSha256;
    bool windowsEntryValid = true;

    static AppUpdateManifest fromJson(const QJsonObject &object);

    // An integer; another number rounded toward zero; text parsed as an
    // integer; anything else, and anything below zero, 0.
    static qint64 buildFrom(const QJsonValue &value);
    // The installed package's build number: the part after the last "+" when
    // one is there and not last, else the whole text; unparseable gives 0.
    static qint64 parseBuild(const QString &buildNumber);
};

struct AppUpdateOffer {
    QString currentVersion;
    qint64 currentBuild = 0;
    AppUpdateManifest manifest;
    QString downloadUrl;
};

} // namespace velstrom
