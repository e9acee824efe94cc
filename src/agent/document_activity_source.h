#pragma once

#include "agent/activity_cloud_source.h"

namespace velstrom {

class CloudAccount;
class DocumentStore;

// The activity feed's cloud side over the document store and the account.
class DocumentActivitySource final : public ActivityCloudSource {
public:
    DocumentActivitySource(DocumentStore *documents, CloudAccount *account);

    QCoro::Task<std::optional<QString>> signedInUid() override;
    QCoro::Task<std::optional<QJsonObject>> readDocument(QString path) override;

private:
    DocumentStore *m_documents;
    CloudAccount *m_account;
};

} // namespace velstrom
