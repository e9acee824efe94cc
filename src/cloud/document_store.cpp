/*
 * Turns document reads, queries and writes into REST calls, and their answers into snapshots or
 * write results. Requests pass through `call`, which fetches the token and may repeat a refused
 * request, and then `send`, which turns network failures into CloudError; HTTP statuses are left
 * to the method that asked. The single-document writes are commits with one entry, so they share
 * one encoder. Large answers and long writes are handled on a pool thread by free functions that
 * get all they need as arguments. Listeners wrap the same reads in a fetch function for polling.
 */
#include "cloud/document_store.h"

#include "cloud/cloud_error.h"
#include "cloud/firestore_value.h"
#include "cloud/id_token_source.h"
#include "cloud/polling_document_listener.h"
#include "core/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <exception>
#include <memory>

namespace velstrom {

// Warnings and above are on by default, so the debug messages below stay silent until this
// category is enabled.
Q_LOGGING_CATEGORY(lcDocuments, "velstrom.cloud.documents", QtWarningMsg)

namespace {

enum class PathKind { Document, Collection };

// Splits a slash path and checks it names what the caller means: an even
// number of segments for a document, odd for a collection, none empty.
QStringList segmentsOf(const QString &path, PathKind kind)
{
    // An empty path, a leading slash or a doubled slash each yield an empty segment, which the
    // loop refuses.
    const QStringList segments = path.split(u'/');
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u".." || FirestoreValue::isReservedName(segment))
            throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid path \"%1\"").arg(path));
    }
    const bool even = segments.size() % 2 == 0;
    // "users/u1" has two segments and passes as a document; "users/u1/devices" has three and
    // passes as a collection.
    if ((kind == PathKind::Document) != even) {
        throw CloudError(QStringLiteral("invalid-argument"),
            kind == PathKind::Document ? QStringLiteral("\"%1\" is not a document path").arg(path)
                                       : QStringLiteral("\"%1\" is not a collection path").arg(path));
    }
    return segments;
}

// Encodes each segment by itself so that the separating slashes survive. This form is for URLs
// only; the names inside JSON bodies stay unencoded.
QString encodedPath(const QStringList &segments)
{
    QStringList encoded;
    for (const QString &segment : segments)
        encoded.append(CloudEndpoints::encode(segment));
    return encoded.join(u'/');
}

// Takes the server-timestamp fields out of `data` (recording their paths)
// and lists the leaf fields that remain; maps left empty by that are dropped.
QVariantMap prune(const QVariantMap &data, const QStringList &prefix, QStringList *transforms, QStringList *leaves)
{
    // For {a: {b: timestamp, c: 1}, d: {}} the result is {a: {c: 1}, d: {}}, with a.b in the
    // transforms and a.c and d in the leaves.
    QVariantMap plain;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QStringList path = prefix + QStringList {it.key()};
        if (FieldValue::isServerTimestamp(it.value())) {
            transforms->append(FirestoreValue::fieldPath(path));
            continue;
        }
        // A map that is empty from the start is a value of its own and is kept as a leaf; without
        // this test it would be dropped like a map emptied by pruning.
        const bool nested = it.value().metaType().id() == QMetaType::QVariantMap && !it.value().toMap().isEmpty();
        if (nested) {
            const QVariantMap inner = prune(it.value().toMap(), path, transforms, leaves);
            if (!inner.isEmpty())
                plain.insert(it.key(), inner);
            continue;
        }
        plain.insert(it.key(), it.value());
        if (leaves)
            leaves->append(FirestoreValue::fieldPath(path));
    }
    return plain;
}

// Sets a value at a nested path, creating the maps on the way. `path` must hold at least one
// segment.
void insertAt(QVariantMap &map, const QStringList &path, const QVariant &value)
{
    if (path.size() == 1) {
        map.insert(path.first(), value);
        return;
    }
    // `toMap` gives a copy, so the changed inner map has to be put back below. Siblings survive:
    // setting a.b in {a: {c: 1}} gives {a: {b: value, c: 1}}.
    QVariantMap inner = map.value(path.first()).toMap();
    insertAt(inner, path.mid(1), value);
    map.insert(path.first(), inner);
}

// The answer's JSON. A body that is not JSON at all came from something in
// between (a proxy's or captive portal's page), so the service may well
// answer next time.
QJsonDocument answerJson(const HttpResponse &response)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        throw CloudError(QStringLiteral("unavailable"),
            QStringLiteral("The answer was not from the document service (HTTP %1)").arg(response.status),
            response.status);
    return doc;
}

// Valid JSON of another shape is "internal", unlike the "unavailable" that `answerJson` throws for
// a body that is not JSON.
QJsonObject answerObject(const HttpResponse &response)
{
    const QJsonDocument doc = answerJson(response);
    if (!doc.isObject())
        throw CloudError(QStringLiteral("internal"), QStringLiteral("Unexpected answer shape"), response.status);
    return doc.object();
}

// From this size on, a document's answer is parsed off the interface thread,
// and a listener reads the document whole only when its update time moved.
constexpr qsizetype kLargeAnswer = 64 * 1024;
// A read masked to a field no document holds answers only the name and times.
const QString kNoField = QStringLiteral("_");

// Carries either a snapshot or the exception that prevented it. Holding the exception as a value
// keeps its exact type across the thread change, where QtConcurrent would replace one not derived
// from QException.
struct ParsedDocument {
    DocumentSnapshot snapshot;
    std::exception_ptr error; // the answer holds no read of the document
};

// Runs on the calling thread or a pool thread, so it uses nothing but its arguments and lets no
// exception out.
ParsedDocument parseDocument(const HttpResponse &response, const QString &name, const QString &documentsRoot)
{
    try {
        const QJsonObject document = answerObject(response);
        // Anything but this document (an empty object, another name) is not a read of it.
        if (document.value(QStringLiteral("name")).toString() != name)
            throw CloudError(QStringLiteral("internal"), QStringLiteral("The answer is not the document asked for"),
                response.status);
        return {DocumentSnapshot::fromDocument(document, documentsRoot), {}};
    } catch (...) {
        return {{}, std::current_exception()};
    }
}

// Only the service saying that this very document does not exist makes it
// missing. A 404 for an unknown project or database, a wrong address or a
// proxy's page is a failure of the call.
bool reportsMissingDocument(const HttpResponse &response, const QString &documentName)
{
    // A body that is not JSON gives an empty object here, so its status cannot match and the 404
    // counts as a failure.
    const QJsonObject error = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error")).toObject();
    if (error.value(QStringLiteral("status")).toString() != u"NOT_FOUND")
        return false;
    const QString message = error.value(QStringLiteral("message")).toString();
    // This test has to come first: a full document name itself contains "projects/" and
    // "databases/", so the word test below would reject it.
    if (message.contains(documentName))
        return true;
    // Without the name, a NOT_FOUND counts as a missing document only if the message mentions
    // neither a database nor a project.
    return !message.contains(QStringLiteral("database"), Qt::CaseInsensitive)
        && !message.contains(QStringLiteral("project"), Qt::CaseInsensitive);
}

// Asks the service to fill each path with its request time; the paths must already be in field
// path form.
QJsonArray transformsJson(const QStringList &paths)
{
    QJsonArray transforms;
    for (const QString &path : paths) {
        transforms.append(QJsonObject {
            {QStringLiteral("fieldPath"), path}, {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}});
    }
    return transforms;
}

// Builds one commit entry and throws CloudError for a bad path. A Merge of {a: {b: 1, c:
// timestamp}} sends the fields {a: {b: 1}}, the mask a.b and a transform for a.c.
QJsonObject encodeWriteIn(const QString &documentsRoot, const DocumentWrite &write)
{
    const QString name = documentsRoot + u'/' + segmentsOf(write.path, PathKind::Document).join(u'/');
    if (write.kind == DocumentWrite::Kind::Delete)
        return {{QStringLiteral("delete"), name}};

    QStringList transforms;
    // Lists the paths the write replaces. For a Set it stays empty and is not sent, which makes
    // the service replace the whole document.
    QStringList mask;
    QVariantMap fields;
    if (write.kind == DocumentWrite::Kind::Update) {
        // Keys are field paths; each names a whole value to replace.
        for (auto it = write.data.begin(); it != write.data.end(); ++it) {
            // The key "a.b" means field b inside map a, so an Update cannot address a field whose
            // own name contains a dot.
            const QStringList path = it.key().split(u'.');
            for (const QString &segment : path)
                FirestoreValue::checkFieldName(segment);
            if (FieldValue::isServerTimestamp(it.value())) {
                // The path stays out of the mask, because a masked path without a value tells the
                // service to delete that field.
                transforms.append(FirestoreValue::fieldPath(path));
                continue;
            }
            QVariant value = it.value();
            // No leaves are collected, since an Update replaces the map as a whole: {a: {b: 1}}
            // masks a and loses its other keys, whereas a Merge masks a.b and keeps them. A map
            // holding only timestamps is sent empty, and the transforms then fill it.
            if (value.metaType().id() == QMetaType::QVariantMap)
                value = prune(value.toMap(), path, &transforms, nullptr);
            insertAt(fields, path, value);
            mask.append(FirestoreValue::fieldPath(path));
        }
    } else {
        fields = prune(write.data, {}, &transforms, write.kind == DocumentWrite::Kind::Merge ? &mask : nullptr);
    }

    QJsonObject entry {{QStringLiteral("update"),
        QJsonObject {
            {QStringLiteral("name"), name}, {QStringLiteral("fields"), FirestoreValue::encodeFields(fields)}}}};
    // The mask is sent even when empty, as in a Merge of timestamps alone; leaving it out would
    // turn the write into a full replacement.
    if (write.kind != DocumentWrite::Kind::Set)
        entry.insert(QStringLiteral("updateMask"),
            QJsonObject {{QStringLiteral("fieldPaths"), QJsonArray::fromStringList(mask)}});
    if (!transforms.isEmpty())
        entry.insert(QStringLiteral("updateTransforms"), transformsJson(transforms));
    // Without this precondition the service would create a missing document instead of refusing
    // the update.
    if (write.kind == DocumentWrite::Kind::Update)
        entry.insert(QStringLiteral("currentDocument"), QJsonObject {{QStringLiteral("exists"), true}});
    return entry;
}

// A write carrying long lists (a notebook store, a chat history) takes tens
// of milliseconds to encode; it is encoded off the interface thread.
bool carriesLongLists(const QList<DocumentWrite> &writes)
{
    // The limit applies to the direct values of a write: a list or map of 32 entries counts, while
    // a long list inside a small map does not.
    constexpr qsizetype longList = 32;
    for (const DocumentWrite &write : writes) {
        for (const QVariant &value : write.data) {
            const int type = value.metaType().id();
            if ((type == QMetaType::QVariantList && value.toList().size() >= longList)
                || (type == QMetaType::QVariantMap && value.toMap().size() >= longList))
                return true;
        }
    }
    return false;
}

// Like `ParsedDocument`, holds either the result or the exception, so that encoding can fail on a
// pool thread and be reported by the coroutine.
struct EncodedCommit {
    QByteArray body;
    std::exception_ptr error; // a write the service would refuse
};

// One refused write discards the whole body, so no part of the batch is sent.
EncodedCommit encodeCommit(const QString &documentsRoot, const QList<DocumentWrite> &writes)
{
    try {
        QJsonArray encoded;
        for (const DocumentWrite &write : writes)
            encoded.append(encodeWriteIn(documentsRoot, write));
        return {QJsonDocument(QJsonObject {{QStringLiteral("writes"), encoded}}).toJson(QJsonDocument::Compact), {}};
    } catch (...) {
        return {{}, std::current_exception()};
    }
}
} // namespace

// `http` and `tokens` are kept as plain pointers and not owned, so both must outlive the store.
// `tokens` may be null; requests then carry no Authorization header.
DocumentStore::DocumentStore(HttpClient *http, CloudEndpoints endpoints, IdTokenSource *tokens, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_endpoints(std::move(endpoints))
    , m_tokens(tokens)
{
}

QString DocumentStore::documentName(const QString &path) const
{
    return m_endpoints.documentsRoot() + u'/' + segmentsOf(path, PathKind::Document).join(u'/');
}

// The request is taken by value: the header is added to this copy alone, so a repeat from `call`
// does not carry both the old and the new token.
QCoro::Task<HttpResponse> DocumentStore::send(HttpRequest request, std::optional<QString> token)
{
    if (token && !token->isEmpty())
        request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()});
    try {
        co_return co_await m_http->send(request);
    } catch (const NetworkError &error) {
        qCDebug(lcDocuments) << request.method << "failed:" << error.message();
        // A timeout keeps its own code; other network failures become "unavailable". An answer
        // with an error status is not an exception here and is returned as it is.
        throw CloudError(error.kind() == NetworkError::Kind::Timeout ? QStringLiteral("deadline-exceeded")
                                                                     : QStringLiteral("unavailable"),
            error.message());
    }
}

// Returns the last answer whatever its status, so each caller has to check it. Arguments are
// values because a reference could dangle while the coroutine is suspended.
QCoro::Task<HttpResponse> DocumentStore::call(QByteArray method, QUrl url, std::optional<QByteArray> body)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    // Applies to each send, so a call that is repeated with a new token can take twice as long.
    request.timeout = std::chrono::seconds(30);
    if (body)
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    std::optional<QString> token;
    if (m_tokens)
        token = co_await m_tokens->idToken();
    HttpResponse response = co_await send(request, token);
    // A token that expired or was revoked on the way: renew it once and ask again.
    if (response.status == 401 && m_tokens && token) {
        const std::optional<QString> renewed = co_await m_tokens->refreshedIdToken();
        // The same token would only be refused again, so without a different one the first 401
        // goes back to the caller. The repeat happens once at most.
        if (renewed && !renewed->isEmpty() && *renewed != *token) {
            qCDebug(lcDocuments) << method << "refused the token; asking again with a renewed one";
            response = co_await send(request, renewed);
        }
    }
    co_return response;
}

QCoro::Task<DocumentSnapshot> DocumentStore::get(QString path)
{
    const QStringList everyField;
    const DocumentRead answer = co_await read(std::move(path), everyField);
    co_return answer.snapshot;
}

// Shared by `get` and the document listener. A missing document is a normal result with `exists`
// false; other failures throw.
QCoro::Task<DocumentStore::DocumentRead> DocumentStore::read(QString path, QStringList fieldMask)
{
    const QStringList segments = segmentsOf(path, PathKind::Document);
    const QString name = m_endpoints.documentsRoot() + u'/' + segments.join(u'/');
    // Each field becomes its own mask.fieldPaths parameter, joined with "&". An empty list leaves
    // the query empty, and the service then returns all fields.
    QStringList query;
    for (const QString &field : std::as_const(fieldMask))
        query.append(QStringLiteral("mask.fieldPaths=") + QString::fromLatin1(QUrl::toPercentEncoding(field)));
    const HttpResponse response = co_await call("GET",
        m_endpoints.firestore(m_endpoints.documentsRoot() + u'/' + encodedPath(segments), query.join(u'&')),
        std::nullopt);
    DocumentRead answer;
    // `listenDocument` uses this size to decide whether a cheaper masked read is worthwhile next
    // time.
    answer.answerBytes = response.body.size();
    if (response.status == 404 && reportsMissingDocument(response, name)) {
        // The error body holds no document, so path and id come from the request; `exists` keeps
        // its default of false.
        answer.snapshot.path = segments.join(u'/');
        answer.snapshot.id = segments.last();
        co_return answer;
    }
    if (response.status != 200)
        throw CloudError::fromDocumentResponse(response.status, response.body);
    ParsedDocument parsed;
    if (response.body.size() < kLargeAnswer) {
        parsed = parseDocument(response, name, m_endpoints.documentsRoot());
    } else {
        // The arguments are copied into the task, so it does not depend on this coroutine's
        // locals. Awaiting the future suspends without blocking the thread.
        QFuture<ParsedDocument> parsing
            = QtConcurrent::run(&parseDocument, response, name, m_endpoints.documentsRoot());
        parsed = co_await parsing;
    }
    // Both branches report failures here, so callers see the same exception whichever thread
    // parsed the answer.
    if (parsed.error)
        std::rethrow_exception(parsed.error);
    answer.snapshot = std::move(parsed.snapshot);
    co_return answer;
}

// Reads page by page until no token follows. A failure on a later page throws and gives up the
// pages gathered so far.
QCoro::Task<QList<DocumentSnapshot>> DocumentStore::list(QString collectionPath)
{
    const QString encoded
        = m_endpoints.documentsRoot() + u'/' + encodedPath(segmentsOf(collectionPath, PathKind::Collection));
    QList<DocumentSnapshot> documents;
    QString pageToken;
    do {
        QString query = QStringLiteral("pageSize=300");
        if (!pageToken.isEmpty())
            query += QStringLiteral("&pageToken=") + CloudEndpoints::encode(pageToken);
        const HttpResponse response = co_await call("GET", m_endpoints.firestore(encoded, query), std::nullopt);
        if (response.status != 200)
            throw CloudError::fromDocumentResponse(response.status, response.body);
        const QJsonObject page = answerObject(response);
        for (const QJsonValue &document : page.value(QStringLiteral("documents")).toArray())
            documents.append(DocumentSnapshot::fromDocument(document.toObject(), m_endpoints.documentsRoot()));
        const QString next = page.value(QStringLiteral("nextPageToken")).toString();
        // A single page ends here too, since the missing token and the initial one are both empty.
        if (next == pageToken)
            break; // a server repeating its token would loop for ever
        pageToken = next;
    } while (!pageToken.isEmpty());
    co_return documents;
}

// Splits the path into parent and collection id: "users/u1/devices" asks for "devices" below
// "users/u1", and a top-level collection has the documents root as its parent.
QCoro::Task<QList<DocumentSnapshot>> DocumentStore::query(DocumentQuery query)
{
    QStringList segments = segmentsOf(query.collectionPath, PathKind::Collection);
    const QString collectionId = segments.takeLast();
    QString parent = m_endpoints.documentsRoot();
    if (!segments.isEmpty())
        parent += u'/' + encodedPath(segments);
    // An invalid query throws here, before anything is sent.
    const QJsonObject body {{QStringLiteral("structuredQuery"), query.structuredQuery(collectionId)}};
    const HttpResponse response = co_await call("POST", m_endpoints.firestore(parent + QStringLiteral(":runQuery")),
        QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (response.status != 200)
        throw CloudError::fromDocumentResponse(response.status, response.body);
    const QJsonDocument doc = answerJson(response);
    // Results normally come as an array; a lone object is wrapped so that the loop, with its error
    // check, handles it too.
    const QJsonArray results = doc.isArray() ? doc.array() : QJsonArray {doc.object()};
    QList<DocumentSnapshot> documents;
    for (const QJsonValue &result : results) {
        const QJsonObject item = result.toObject();
        // The stream can end in an error after some results: the answer is
        // incomplete, so the whole query failed.
        if (item.contains(QStringLiteral("error")))
            throw CloudError::fromStatusObject(item.value(QStringLiteral("error")).toObject(), response.status);
        if (!item.contains(QStringLiteral("document")))
            continue; // progress: readTime, skippedResults
        const QJsonObject document = item.value(QStringLiteral("document")).toObject();
        if (document.value(QStringLiteral("name")).toString().isEmpty())
            throw CloudError(
                QStringLiteral("internal"), QStringLiteral("A query result without a document name"), response.status);
        documents.append(DocumentSnapshot::fromDocument(document, m_endpoints.documentsRoot()));
    }
    co_return documents;
}

QJsonObject DocumentStore::encodeWrite(const DocumentWrite &write) const
{
    return encodeWriteIn(m_endpoints.documentsRoot(), write);
}

// Sends all writes in one request. They are encoded first, so an invalid one throws before the
// network is used.
QCoro::Task<QList<WriteResult>> DocumentStore::commit(QList<DocumentWrite> writes)
{
    EncodedCommit encoded;
    if (carriesLongLists(writes)) {
        QFuture<EncodedCommit> encoding = QtConcurrent::run(&encodeCommit, m_endpoints.documentsRoot(), writes);
        encoded = co_await encoding;
    } else {
        encoded = encodeCommit(m_endpoints.documentsRoot(), writes);
    }
    if (encoded.error)
        std::rethrow_exception(encoded.error);
    // Drops the last segment of the root: "projects/p/databases/(default)/documents" becomes
    // "projects/p/databases/(default)", to which the commit address is added.
    const QString database = m_endpoints.documentsRoot().section(u'/', 0, -2);
    const HttpResponse response
        = co_await call("POST", m_endpoints.firestore(database + QStringLiteral("/documents:commit")), encoded.body);
    if (response.status != 200)
        throw CloudError::fromDocumentResponse(response.status, response.body);
    const QJsonObject answer = answerObject(response);
    // Read before the results because it stands in for those without an update time of their own.
    const CloudTimestamp commitTime = CloudTimestamp::parse(answer.value(QStringLiteral("commitTime")).toString());
    QList<WriteResult> results;
    for (const QJsonValue &value : answer.value(QStringLiteral("writeResults")).toArray()) {
        const QJsonObject result = value.toObject();
        WriteResult written;
        written.updateTime = CloudTimestamp::parse(result.value(QStringLiteral("updateTime")).toString());
        if (!written.updateTime.isValid())
            written.updateTime = commitTime; // deletes report no update time
        for (const QJsonValue &transform : result.value(QStringLiteral("transformResults")).toArray())
            written.transformResults.append(FirestoreValue::decode(transform.toObject()));
        results.append(written);
    }
    co_return results;
}

// Replaces the whole document, creating it if needed: fields not in `data` are gone afterwards.
QCoro::Task<WriteResult> DocumentStore::set(QString path, QVariantMap data)
{
    QList<DocumentWrite> writes;
    writes.append(DocumentWrite {DocumentWrite::Kind::Set, path, data});
    const QList<WriteResult> results = co_await commit(writes);
    // `value(0)` gives a default WriteResult if the answer lists none, where `first()` would be
    // out of bounds.
    co_return results.value(0);
}

// Masks the leaf fields only, so siblings inside nested maps survive, and creates the document if
// it is missing.
QCoro::Task<WriteResult> DocumentStore::setMerge(QString path, QVariantMap data)
{
    QList<DocumentWrite> writes;
    writes.append(DocumentWrite {DocumentWrite::Kind::Merge, path, data});
    const QList<WriteResult> results = co_await commit(writes);
    co_return results.value(0);
}

// Keys are dotted paths here, and a map given as a value replaces the stored map completely.
QCoro::Task<WriteResult> DocumentStore::update(QString path, QVariantMap data)
{
    QList<DocumentWrite> writes;
    writes.append(DocumentWrite {DocumentWrite::Kind::Update, path, data});
    const QList<WriteResult> results = co_await commit(writes);
    co_return results.value(0);
}

// The entry has no precondition, so removing a document that does not exist succeeds as well.
QCoro::Task<> DocumentStore::remove(QString path)
{
    QList<DocumentWrite> writes;
    writes.append(DocumentWrite {DocumentWrite::Kind::Delete, path, QVariantMap()});
    co_await commit(writes);
}

std::unique_ptr<DocumentListener> DocumentStore::listenDocument(QString path)
{
    // Called for its check alone: a bad path throws to the caller now instead of failing in every
    // read.
    segmentsOf(path, PathKind::Document);
    DocumentStore *store = this;
    // Shared by successive fetches to remember the last read. If a read throws, the earlier one is
    // kept.
    auto last = std::make_shared<DocumentRead>();
    // Holds the store as a plain pointer, so the store must outlive the listener.
    auto fetch = [store, path, last]() -> QCoro::Task<QList<DocumentSnapshot>> {
        // The inner lambda captures nothing and takes its state as parameters, which are copied
        // into the coroutine frame. Captures would live in the lambda object, which may be gone
        // when the coroutine resumes.
        return [](DocumentStore *s, QString p,
                   std::shared_ptr<DocumentRead> last) -> QCoro::Task<QList<DocumentSnapshot>> {
            // A large document is read whole only when its update time moved;
            // most reads find it unchanged and ask for none of its fields.
            if (last->snapshot.exists && last->snapshot.updateTime.isValid() && last->answerBytes >= kLargeAnswer) {
                // Reached only if the last answer had at least 65536 bytes; a smaller document is
                // simply read whole each time.
                const QStringList noField {kNoField};
                const DocumentRead probe = co_await s->read(p, noField);
                // Storing the probe clears `exists`, so the next fetch skips the probe and reads
                // the document whole should it come back.
                if (!probe.snapshot.exists) {
                    *last = probe;
                    co_return QList<DocumentSnapshot> {};
                }
                if (probe.snapshot.updateTime == last->snapshot.updateTime)
                    co_return QList<DocumentSnapshot> {last->snapshot};
            }
            const QStringList everyField;
            *last = co_await s->read(p, everyField);
            // An empty list tells the listener that the document is missing.
            co_return last->snapshot.exists ? QList<DocumentSnapshot> {last->snapshot} : QList<DocumentSnapshot> {};
        }(store, path, last);
    };
    return std::make_unique<PollingDocumentListener>(fetch, m_listenTiming);
}

std::unique_ptr<DocumentListener> DocumentStore::listenQuery(DocumentQuery query)
{
    // A query the service would refuse fails here, not on every read.
    query.structuredQuery(segmentsOf(query.collectionPath, PathKind::Collection).last());
    DocumentStore *store = this;
    // The query is captured by value and copied again into the `query` coroutine, so no suspended
    // read depends on this lambda. Each fetch runs the full query.
    auto fetch = [store, query]() { return store->query(query); };
    return std::make_unique<PollingDocumentListener>(fetch, m_listenTiming);
}

} // namespace velstrom
