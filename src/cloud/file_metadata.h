#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace velstrom {

using CustomMetadata = QMap<QString, QString>;

// An object of the file store as its metadata describes it.
struct FileMetadata {
    QString bucket;
    QString name; // the full object path, e.g. "friend-files/u1/photo.png"
    QString contentType;
    qint64 size = -1;
    QString md5Hash;
    QDateTime timeCreated;
    QDateTime updated;
    CustomMetadata customMetadata;
    QStringList downloadTokens;

    static FileMetadata fromJson(const QJsonObject &json);
};

} // namespace velstrom
