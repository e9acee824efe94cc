/*
 * Answers the activity feed's cloud questions from the account and the document store, with
 * nullopt for nobody signed in or no such document.
 */
#include "agent/document_activity_source.h"

#include "cloud/cloud_account.h"
#include "cloud/document_store.h"

namespace velstrom {

DocumentActivitySource::DocumentActivitySource(DocumentStore *documents, CloudAccount *account)
    : m_documents(documents)
    , m_account(account)
{
}

QCoro::Task<std::optional<QString>> DocumentActivitySource::signedInUid()
{
    const QString uid = m_account->uid();
    if (uid.isEmpty())
        co_return std::nullopt;
    co_return uid;
}

QCoro::Task<std::optional<QJsonObject>> DocumentActivitySource::readDocument(QString path)
{
    // An exception from the store passes through to the caller, so nullopt means absence and not
    // failure.
    const DocumentSnapshot snapshot = co_await m_documents->get(path);
    if (!snapshot.exists)
        co_return std::nullopt;
    co_return QJsonObject::fromVariantMap(snapshot.data);
}

} // namespace velstrom
