/*
 * Turns a Firestore document resource into a snapshot with a short path, decoded fields and parsed
 * times.
 */
#include "cloud/document_snapshot.h"

#include "cloud/firestore_value.h"

namespace velstrom {

DocumentSnapshot DocumentSnapshot::fromDocument(const QJsonObject &document, const QString &documentsRoot)
{
    DocumentSnapshot snapshot;
    const QString name = document.value(QStringLiteral("name")).toString();
    // The extra 1 skips the slash after the root, so "<root>/users/u1" becomes "users/u1"; a name
    // outside the root stays whole.
    snapshot.path = name.startsWith(documentsRoot + u'/') ? name.mid(documentsRoot.size() + 1) : name;
    snapshot.id = snapshot.path.section(u'/', -1);
    snapshot.exists = true;
    snapshot.data = FirestoreValue::decodeFields(document.value(QStringLiteral("fields")).toObject());
    snapshot.createTime = CloudTimestamp::parse(document.value(QStringLiteral("createTime")).toString());
    snapshot.updateTime = CloudTimestamp::parse(document.value(QStringLiteral("updateTime")).toString());
    return snapshot;
}

} // namespace velstrom
