#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace velstrom {

// What the activity feed needs of the cloud document store: who is signed in
// and one document read. The document store client satisfies it.
class ActivityCloudSource {
public:
    virtual ~ActivityCloudSource() = default;
    // The signed-in user's id; nothing when signed out.
    virtual QCoro::Task<std::optional<QString>> signedInUid() = 0;
    // The fields of the document at `path` as plain JSON; nothing when it does
    // not exist. Throws when it cannot be read.
    virtual QCoro::Task<std::optional<QJsonObject>> readDocument(QString path) = 0;
};

} // namespace velstrom
