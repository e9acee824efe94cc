/*
 * Turns a JSON description of a stored file into a struct; missing fields come out as empty text,
 * an invalid time or size -1.
 */
#include "cloud/file_metadata.h"

#include "cloud/firestore_value.h"

namespace velstrom {

FileMetadata FileMetadata::fromJson(const QJsonObject &json)
{
    FileMetadata metadata;
    metadata.bucket = json.value(QStringLiteral("bucket")).toString();
    metadata.name = json.value(QStringLiteral("name")).toString();
    metadata.contentType = json.value(QStringLiteral("contentType")).toString();
    // "size" is a decimal string in the service's answers.
    const QJsonValue size = json.value(QStringLiteral("size"));
    // -1 stands for an unknown size: "2048" gives 2048, while "abc", a missing field or a
    // fractional number gives -1, so 0 is left to mean a truly empty object.
    bool ok = false;
    const qint64 parsed = size.isString() ? size.toString().toLongLong(&ok) : size.toInteger(-1);
    metadata.size = size.isString() ? (ok ? parsed : -1) : parsed;
    metadata.md5Hash = json.value(QStringLiteral("md5Hash")).toString();
    metadata.timeCreated = FirestoreValue::parseTimestamp(json.value(QStringLiteral("timeCreated")).toString());
    metadata.updated = FirestoreValue::parseTimestamp(json.value(QStringLiteral("updated")).toString());
    const QJsonObject custom = json.value(QStringLiteral("metadata")).toObject();
    for (auto it = custom.begin(); it != custom.end(); ++it)
        metadata.customMetadata.insert(it.key(), it.value().toString());
    // The tokens share one string: "a, b," gives "a" and "b".
    for (const QString &token : json.value(QStringLiteral("downloadTokens")).toString().split(u',', Qt::SkipEmptyParts))
        metadata.downloadTokens.append(token.trimmed());
    return metadata;
}

} // namespace velstrom
