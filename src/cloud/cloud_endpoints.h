#pragma once

#include "core/deployment_settings.h"

#include <QString>
#include <QUrl>

namespace velstrom {

// Addresses of the cloud project's REST services. With an emulator origin
// every address becomes <origin>/<production host><path>, so the same
// clients talk to the local development cloud.
class CloudEndpoints {
public:
    explicit CloudEndpoints(CloudProjectOptions options);

    const CloudProjectOptions &options() const { return m_options; }

    // identitytoolkit .../v1/accounts:<operation>?key=<api key>
    QUrl accounts(const QString &operation) const;
    // identitytoolkit .../v2/accounts/<operation>?key=<api key>, e.g. "mfaSignIn:finalize"
    QUrl accountsV2(const QString &operation) const;
    // securetoken .../v1/token?key=<api key>
    QUrl secureToken() const;

    // "projects/<id>/databases/(default)/documents"
    QString documentsRoot() const;
    // firestore .../v1/<encodedPath>[?<encodedQuery>]; the path must already be percent-encoded.
    QUrl firestore(const QString &encodedPath, const QString &encodedQuery = {}) const;

    // firebasestorage .../v0/b/<bucket>/o[<encodedRest>]
    QUrl storageObjects(const QString &encodedRest = {}, const QString &encodedQuery = {}) const;

    // Percent-encodes one path segment or query value, "/" included.
    static QString encode(const QString &text);

private:
    QUrl make(const QString &host, const QString &encodedPath, const QString &encodedQuery) const;

    CloudProjectOptions m_options;
};

} // namespace velstrom
