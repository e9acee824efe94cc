#pragma once

#include "http_types.h"

#include <QJsonObject>
#include <QString>

namespace velstrom::devcloud {

class DocumentStore;
class IndexCatalog;
class TokenService;
struct StoredDocument;

// Firestore REST v1 on the document store: get, list, create, patch, delete,
// runQuery, batchGet and commit, behind our own security rules.
class FirestoreApi {
public:
    FirestoreApi(DocumentStore &store, TokenService &tokens, IndexCatalog &indexes);

    // segments after the host, starting with "v1".
    HttpServerResponse handle(const QStringList &segments, const HttpServerRequest &request);

    static QJsonObject documentJson(const StoredDocument &document, const QString &namePrefix);

private:
    HttpServerResponse route(const QStringList &segments, const HttpServerRequest &request);
    HttpServerResponse getDocument(const QString &path, const HttpServerRequest &request);
    HttpServerResponse listDocuments(
        const QString &parent, const QString &collection, const HttpServerRequest &request);
    HttpServerResponse createDocument(
        const QString &parent, const QString &collection, const QJsonObject &body, const HttpServerRequest &request);
    HttpServerResponse patchDocument(const QString &path, const QJsonObject &body, const HttpServerRequest &request);
    HttpServerResponse deleteDocument(const QString &path, const HttpServerRequest &request);
    HttpServerResponse runQuery(const QString &parent, const QJsonObject &body);
    HttpServerResponse batchGet(const QJsonObject &body);
    HttpServerResponse commit(const QJsonObject &body);

    DocumentStore &m_store;
    TokenService &m_tokens;
    IndexCatalog &m_indexes;
    QString m_namePrefix; // "projects/{p}/databases/(default)/documents/" of the current request
    QString m_uid; // the caller; empty when signed out
};

} // namespace velstrom::devcloud
