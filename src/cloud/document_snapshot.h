#pragma once

#include "cloud/document_types.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace velstrom {

// One document as read: its path below the database's documents root
// ("users/u1/devices/d1"), whether it exists, and its fields.
struct DocumentSnapshot {
    QString path;
    QString id;
    bool exists = false;
    QVariantMap data;
    CloudTimestamp createTime;
    CloudTimestamp updateTime;

    // A Document resource; `documentsRoot` is "projects/<p>/databases/(default)/documents".
    static DocumentSnapshot fromDocument(const QJsonObject &document, const QString &documentsRoot);
};

struct DocumentChange {
    enum class Type { Added, Modified, Removed };
    Type type = Type::Added;
    DocumentSnapshot document; // for Removed: the document as last seen
};

// What one committed write reports.
struct WriteResult {
    CloudTimestamp updateTime;
    QVariantList transformResults; // e.g. the server timestamps it set
};

} // namespace velstrom

Q_DECLARE_METATYPE(velstrom::DocumentSnapshot)
Q_DECLARE_METATYPE(velstrom::DocumentChange)
