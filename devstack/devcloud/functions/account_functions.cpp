// "deleteUserAccount": the caller's documents and files, then the account.
#include "account_store.h"
#include "database.h"
#include "document_store.h"
#include "function_registry.h"
#include "object_store.h"

#include <QSqlQuery>
#include <QVariant>

namespace velstrom::devcloud {

namespace {
// "profile_photos/<uid>.jpg" and "profile_showcase/<uid>/..." belong to the
// uid only when the uid is the whole name part, never a prefix of another uid.
bool ownedObject(const QString &name, const QString &uid)
{
    // The uid must be followed by a separator, not just matched at the start. For uid "ab",
    // "profile_photos/ab.jpg" passes, while "profile_photos/abc.jpg" passes startsWith but is
    // turned down because the next character is "c".
    for (const QString &folder :
        {QStringLiteral("friend-files"), QStringLiteral("profile_photos"), QStringLiteral("profile_showcase")}) {
        const QString prefix = folder + u'/' + uid;
        if (!name.startsWith(prefix))
            continue;
        // A name that ends right after the uid has no next character to look at, so it is settled
        // here, before at() would read past the end.
        if (name.size() == prefix.size())
            return folder != QStringLiteral("friend-files");
        const QChar next = name.at(prefix.size());
        // A dot may end the uid only in the two profile folders; under friend-files the uid has to
        // be a whole folder name.
        if (next == u'/' || (next == u'.' && folder != QStringLiteral("friend-files")))
            return true;
    }
    return false;
}

// Reads every row and matches names in C++ through ownedObject. Matches are collected first and
// removed after the loop, so the table does not change while the query is still stepping through
// it.
int removeOwnedObjects(FunctionContext &context)
{
    QSqlQuery query(context.documents.database().sql());
    query.prepare(QStringLiteral("SELECT bucket, name FROM objects"));
    QList<QPair<QString, QString>> owned;
    if (query.exec()) {
        while (query.next()) {
            const QString name = query.value(1).toString();
            if (ownedObject(name, context.uid))
                owned.append({query.value(0).toString(), name});
        }
    }
    int removed = 0;
    for (const auto &[bucket, name] : owned)
        removed += context.objects.remove(bucket, name) ? 1 : 0;
    return removed;
}

// Takes a finished list, so callers are done reading before anything is removed. The result counts
// just the removals the store confirmed.
int removeDocuments(DocumentStore &documents, const QList<StoredDocument> &list)
{
    int removed = 0;
    for (const StoredDocument &document : list)
        removed += documents.remove(document.path) ? 1 : 0;
    return removed;
}

FunctionResult deleteUserAccount(FunctionContext &context)
{
    const QString userPath = QStringLiteral("users/") + context.uid;
    // The document at users/{uid} itself is looked up separately in the next step. Checking with
    // get first keeps the count right, since a document that is already gone is not counted again.
    int documents = removeDocuments(context.documents, context.documents.listUnder(userPath));
    if (context.documents.get(userPath))
        documents += context.documents.remove(userPath) ? 1 : 0;
    // Access requests to this user's PCs, and those this user made to others.
    documents += removeDocuments(
        context.documents, context.documents.listUnder(QStringLiteral("deviceAccessRequests/") + context.uid));
    // Requests this user made are stored under the uid of the owner they asked, so the path does
    // not name the requester. They can only be recognised by the requesterUid field.
    QList<StoredDocument> asked;
    for (const StoredDocument &request :
        context.documents.list(QStringLiteral("deviceAccessRequests"), QStringLiteral("requests"), true)) {
        if (request.fields.value(QStringLiteral("requesterUid"))
                .toObject()
                .value(QStringLiteral("stringValue"))
                .toString()
            == context.uid)
            asked.append(request);
    }
    documents += removeDocuments(context.documents, asked);
    // Grants other accounts hold to this user's PCs lead nowhere any more.
    QList<StoredDocument> grants;
    // Grants are kept in the tree of the account that holds them, so removing this user's own tree
    // does not reach them; ownerUid tells whose PCs they open.
    for (const StoredDocument &grant :
        context.documents.list(QStringLiteral("users"), QStringLiteral("deviceAccessGrants"), true)) {
        if (grant.fields.value(QStringLiteral("ownerUid")).toObject().value(QStringLiteral("stringValue")).toString()
            == context.uid)
            grants.append(grant);
    }
    documents += removeDocuments(context.documents, grants);
    // The other side of every friend relation, and the names this user held.
    QList<StoredDocument> relations;
    // A friend document is named after the other person. For uid B, "users/A/friends/B" matches on
    // its last path segment, whatever its fields say.
    for (const StoredDocument &relation :
        context.documents.list(QStringLiteral("users"), QStringLiteral("friends"), true)) {
        if (relation.path.section(u'/', -1) == context.uid)
            relations.append(relation);
    }
    documents += removeDocuments(context.documents, relations);
    // These documents are matched by their uid field, so every name pointing at this account is
    // released, not only the one in the profile.
    QList<StoredDocument> names;
    for (const StoredDocument &name : context.documents.list(QString(), QStringLiteral("usernames"))) {
        if (name.fields.value(QStringLiteral("uid")).toObject().value(QStringLiteral("stringValue")).toString()
            == context.uid)
            names.append(name);
    }
    documents += removeDocuments(context.documents, names);
    const int files = removeOwnedObjects(context);
    // The account goes last. If this step fails, the documents and files are already gone but the
    // account record remains, so the call can be repeated.
    if (!context.accounts.remove(context.uid))
        return FunctionResult::failure(500, QStringLiteral("Could not delete the account"));
    return FunctionResult::success(
        {{QStringLiteral("removedDocuments"), documents}, {QStringLiteral("removedFiles"), files}});
}
} // namespace

void registerAccountFunctions(FunctionRegistry &registry)
{
    // The handler takes the account to delete from context.uid alone and reads nothing from the
    // body, so it depends on being registered for signed-in callers (the false flag).
    registry.add({QStringLiteral("deleteUserAccount"), "POST", false, deleteUserAccount});
}

} // namespace velstrom::devcloud
