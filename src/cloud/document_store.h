#pragma once

#include "cloud/cloud_endpoints.h"
#include "cloud/document_listener.h"
#include "cloud/document_query.h"
#include "cloud/document_snapshot.h"
#include "cloud/polling_document_listener.h"
#include "core/http_client.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace velstrom {

class IdTokenSource;

// One write of a commit. Paths are below the documents root, e.g.
// "users/u1/devices/d1". Fields set to FieldValue::serverTimestamp() take the
// commit time.
struct DocumentWrite {
    enum class Kind {
        Set, // replace the whole document
        Merge, // write only the given (leaf) fields, keep the others
        Update, // like Merge, but the document must exist; keys may be dotted paths
        Delete,
    };
    Kind kind = Kind::Set;
    QString path;
    QVariantMap data;
};

// The document store client (REST v1) acting as the signed-in user. Every
// write goes through a commit, so the writes of one call apply together or
// not at all. Failures throw CloudError; a lost connection is "unavailable".
// A call refused for an expired ID token is repeated once with a renewed one.
class DocumentStore final : public QObject {
    Q_OBJECT
public:
    DocumentStore(HttpClient *http, CloudEndpoints endpoints, IdTokenSource *tokens, QObject *parent = nullptr);

    // How often listeners read again, and how far they back off while the
    // service fails transiently.
    void setListenInterval(std::chrono::milliseconds interval) { m_listenTiming.interval = interval; }
    std::chrono::milliseconds listenInterval() const { return m_listenTiming.interval; }
    void setListenBackoffLimit(std::chrono::milliseconds limit) { m_listenTiming.maxBackoff = limit; }
    // After `afterReads` reads in a row without a change, listeners read
    // `slowdown` times less often until something changes.
    void setListenQuietSlowdown(int afterReads, int slowdown)
    {
        m_listenTiming.quietAfterReads = afterReads;
        m_listenTiming.quietSlowdown = slowdown;
    }

    // A missing document gives a snapshot with exists == false.
    QCoro::Task<DocumentSnapshot> get(QString path);
    // Every document of one collection.
    QCoro::Task<QList<DocumentSnapshot>> list(QString collectionPath);
    QCoro::Task<QList<DocumentSnapshot>> query(DocumentQuery query);

    QCoro::Task<WriteResult> set(QString path, QVariantMap data);
    QCoro::Task<WriteResult> setMerge(QString path, QVariantMap data);
    // Fails with "not-found" when the document does not exist.
    QCoro::Task<WriteResult> update(QString path, QVariantMap data);
    QCoro::Task<> remove(QString path);
    QCoro::Task<QList<WriteResult>> commit(QList<DocumentWrite> writes);

    // Not started; call start() after connecting to its signals.
    std::unique_ptr<DocumentListener> listenDocument(QString path);
    std::unique_ptr<DocumentListener> listenQuery(DocumentQuery query);

    // The commit body entry for one write (exposed for tests and batching).
    QJsonObject encodeWrite(const DocumentWrite &write) const;

private:
    struct DocumentRead {
        DocumentSnapshot snapshot;
        qsizetype answerBytes = 0;
    };
    // With an empty `fieldMask`, every field.
    QCoro::Task<DocumentRead> read(QString path, QStringList fieldMask);
    QCoro::Task<HttpResponse> call(QByteArray method, QUrl url, std::optional<QByteArray> body);
    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QString> token);
    QString documentName(const QString &path) const;

    HttpClient *m_http;
    CloudEndpoints m_endpoints;
    IdTokenSource *m_tokens;
    ListenTiming m_listenTiming;
};

} // namespace velstrom
