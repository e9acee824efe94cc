/*
 * Answers a Firestore-style REST interface over a DocumentStore. handle() calls route(), which
 * checks the address, the project and the caller's token, splits off a ":method" suffix, and picks
 * a handler by method and path depth. route() also sets m_namePrefix and m_uid, which the handlers
 * read, so they must be reached through it. Reads ask SecurityRules before answering; changes are
 * turned into DocumentWrite values, checked against the rules, and applied by DocumentWriter
 * inside a transaction. Streamed calls get their errors framed as arrays on the way out.
 */
#include "firestore_api.h"

#include "database.h"
#include "document_query.h"
#include "document_store.h"
#include "document_writer.h"
#include "fault_injector.h"
#include "firestore_values.h"
#include "index_catalog.h"
#include "rpc_error.h"
#include "security_rules.h"
#include "time_format.h"
#include "token_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace velstrom::devcloud {

namespace {
// Used by listDocuments() when pageSize is absent or 0.
constexpr int kDefaultPageSize = 300;

// The time write rules compare against (a session's expiry).
qint64 nowUs()
{
    // Milliseconds scaled to microseconds, the unit of the document times. Writes are stamped with
    // m_store.nextTimeUs() instead; this clock serves only the rule checks.
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// Twenty characters drawn from the 62 letters and digits. bounded(62) yields 0 to 61, so the
// array's closing zero byte is never picked.
QString autoId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 20; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
    return id;
}

// Collects the repeated query parameter. nullopt means that a path did not parse; a request
// without the parameter gives an empty list, so callers must test hasQueryItem() before
// projecting, or an absent mask would be treated as one that names no fields.
std::optional<QList<QStringList>> maskFromQuery(const HttpServerRequest &request, const QString &name)
{
    QList<QStringList> paths;
    for (const QString &value : request.queryValues(name)) {
        const auto path = values::parseFieldPath(value);
        if (!path)
            return std::nullopt;
        paths.append(*path);
    }
    return paths;
}
} // namespace

FirestoreApi::FirestoreApi(DocumentStore &store, TokenService &tokens, IndexCatalog &indexes)
    : m_store(store)
    , m_tokens(tokens)
    , m_indexes(indexes)
{
}

QJsonObject FirestoreApi::documentJson(const StoredDocument &document, const QString &namePrefix)
{
    QJsonObject json {{QStringLiteral("name"), namePrefix + document.path},
        {QStringLiteral("createTime"), formatRfc3339Micros(document.createUs)},
        {QStringLiteral("updateTime"), formatRfc3339Micros(document.updateUs)}};
    // A document without fields has no "fields" member at all, rather than an empty object.
    if (!document.fields.isEmpty())
        json.insert(QStringLiteral("fields"), document.fields);
    return json;
}

HttpServerResponse FirestoreApi::handle(const QStringList &segments, const HttpServerRequest &request)
{
    HttpServerResponse response = route(segments, request);
    // The streamed calls frame their errors like their answers: [{"error":{...}}].
    const bool streamed = request.rawPath.endsWith(":runQuery") || request.rawPath.endsWith(":batchGet");
    // Only JSON errors are wrapped. The HTML page for a wrong address stays as it is, and so do
    // the successful answers, which their handlers already build as arrays.
    if (streamed && response.status >= 400 && response.contentType.startsWith("application/json"))
        return arrayFramed(response);
    return response;
}

HttpServerResponse FirestoreApi::route(const QStringList &segments, const HttpServerRequest &request)
{
    // v1 / projects / {p} / databases / {db} / documents[:op] / ...
    // A wrong address meets the front end, which answers with a page, not a status.
    if (segments.size() < 6 || segments.at(0) != QStringLiteral("v1") || segments.at(1) != QStringLiteral("projects")
        || segments.at(3) != QStringLiteral("databases") || !segments.at(5).startsWith(QStringLiteral("documents")))
        return FaultInjector::htmlPage(404, percentDecode(request.rawPath, false));
    // From here on the address has the right shape, so failures are JSON statuses instead of the
    // page.
    if (segments.at(2) != m_tokens.projectId())
        return rpcError(404, QStringLiteral("NOT_FOUND"),
            QStringLiteral("The project %1 does not exist or it does not contain an active Cloud Datastore or Cloud "
                           "Firestore database.")
                .arg(segments.at(2)));
    if (segments.at(4) != QStringLiteral("(default)"))
        return rpcError(404, QStringLiteral("NOT_FOUND"),
            QStringLiteral("The database %1 does not exist for project %2.").arg(segments.at(4), segments.at(2)));
    // Ends in a slash, so prefix plus relative path gives a full document name. Set before any
    // handler runs, as they all build or report names with it.
    m_namePrefix = QStringLiteral("projects/%1/databases/(default)/documents/").arg(segments.at(2));

    const TokenService::Verified caller = m_tokens.verifyAuthorization(request.header("Authorization"));
    // A missing token is let through as a caller without sign-in, and the rules decide what that
    // caller may do. Any other token failure ends the request here.
    if (caller.failure != TokenService::Failure::None && caller.failure != TokenService::Failure::Missing)
        return unauthenticated();
    m_uid = caller.uid;

    QStringList rest = segments.mid(5);
    QString op;
    static const QStringList kMethods = {QStringLiteral("runQuery"), QStringLiteral("commit"),
        QStringLiteral("batchGet"), QStringLiteral("batchWrite"), QStringLiteral("beginTransaction"),
        QStringLiteral("rollback"), QStringLiteral("listCollectionIds"), QStringLiteral("runAggregationQuery"),
        QStringLiteral("listen"), QStringLiteral("write")};
    // The suffix counts as a method only when it is a known name, so a document id such as a:b
    // keeps its colon. For documents/users/u1:runQuery this leaves op "runQuery" and the segments
    // documents, users, u1; for documents:commit it leaves just documents.
    const qsizetype colon = rest.last().lastIndexOf(u':');
    if (colon >= 0 && kMethods.contains(rest.last().mid(colon + 1))) {
        op = rest.last().mid(colon + 1);
        rest.last().truncate(colon);
    }
    // The earlier test only looked at how the segment starts, because a method could still be
    // attached. With that cut off it must match exactly, which refuses names like documentsX.
    if (rest.first() != QStringLiteral("documents"))
        return rpcError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Not found"));
    rest.removeFirst();
    for (const QString &segment : rest) {
        if (!DocumentStore::validSegment(segment))
            return invalidArgument(QStringLiteral("Invalid resource path segment: \"%1\"").arg(segment));
    }
    const QString path = rest.join(u'/');

    QJsonObject body;
    if (request.method == "POST" || request.method == "PATCH") {
        // Reads with a limit of 16 << 20, or 16777216 bytes. An empty body is parsed as an empty
        // object, so calls that need no input pass, while an array or a bare value is refused.
        const QByteArray raw = request.readBody(16 << 20);
        QJsonParseError parseError {};
        const QJsonDocument doc = QJsonDocument::fromJson(raw.isEmpty() ? QByteArrayLiteral("{}") : raw, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return invalidArgument(QStringLiteral("Invalid JSON payload received. ") + parseError.errorString());
        body = doc.object();
    }

    if (!op.isEmpty()) {
        if (request.method != "POST")
            return rpcError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Not found"));
        // The parent of a query is the root or a document, so its path has an even number of
        // segments. commit and batchGet are accepted at the root only.
        if (op == QStringLiteral("runQuery") && rest.size() % 2 == 0)
            return runQuery(path, body);
        if (rest.isEmpty() && op == QStringLiteral("commit"))
            return commit(body);
        if (rest.isEmpty() && op == QStringLiteral("batchGet"))
            return batchGet(body);
        // Also the end for names in kMethods that have no handler, such as listen or batchWrite.
        // They are listed so that they are split off as methods and not read as part of an id.
        return rpcError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Unknown method ") + op);
    }
    if (rest.isEmpty())
        return rpcError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Not found"));
    // Paths alternate between collection and document id, so an odd count names a collection.
    // users/u1/notes splits into the parent users/u1 and the collection notes; for a root
    // collection the parent is empty.
    if (rest.size() % 2 == 1) {
        const QString parent = rest.mid(0, rest.size() - 1).join(u'/');
        if (request.method == "GET")
            return listDocuments(parent, rest.last(), request);
        if (request.method == "POST")
            return createDocument(parent, rest.last(), body, request);
        return rpcError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Not found"));
    }
    if (request.method == "GET")
        return getDocument(path, request);
    if (request.method == "PATCH")
        return patchDocument(path, body, request);
    if (request.method == "DELETE")
        return deleteDocument(path, request);
    return rpcError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Not found"));
}

HttpServerResponse FirestoreApi::getDocument(const QString &path, const HttpServerRequest &request)
{
    // The rules see the stored document, or its absence, before the 404 is considered, so a
    // refused caller gets the denial even when nothing is there.
    if (!SecurityRules::canReadDocument(m_uid, path, m_store.get(path)))
        return permissionDenied();
    const auto mask = maskFromQuery(request, QStringLiteral("mask.fieldPaths"));
    if (!mask)
        return invalidArgument(QStringLiteral("Invalid field path in mask"));
    auto document = m_store.get(path);
    if (!document)
        return rpcError(
            404, QStringLiteral("NOT_FOUND"), QStringLiteral("Document \"%1%2\" not found.").arg(m_namePrefix, path));
    if (request.hasQueryItem(QStringLiteral("mask.fieldPaths")))
        document->fields = values::project(document->fields, *mask);
    return HttpServerResponse::json(200, documentJson(*document, m_namePrefix));
}

// Runs the whole collection through the query on each call and cuts one page out of the sorted
// result.
HttpServerResponse FirestoreApi::listDocuments(
    const QString &parent, const QString &collection, const HttpServerRequest &request)
{
    if (!SecurityRules::canQuery(m_uid, parent, collection, false))
        return permissionDenied();
    DocumentQuery query;
    const auto orders = DocumentQuery::parseOrderBy(request.queryValue(QStringLiteral("orderBy")));
    if (!orders)
        return invalidArgument(QStringLiteral("Invalid orderBy"));
    query.setOrders(*orders);
    const auto mask = maskFromQuery(request, QStringLiteral("mask.fieldPaths"));
    if (!mask)
        return invalidArgument(QStringLiteral("Invalid field path in mask"));
    bool ok = true;
    const QString pageSizeText = request.queryValue(QStringLiteral("pageSize"));
    // ok starts out true because toInt() sets it only when the parameter was sent; an absent page
    // size must not count as an error.
    const int pageSize = pageSizeText.isEmpty() ? kDefaultPageSize : pageSizeText.toInt(&ok);
    if (!ok || pageSize < 0)
        return invalidArgument(QStringLiteral("Invalid value at 'page_size' (TYPE_INT32)"));
    const QString pageToken = request.queryValue(QStringLiteral("pageToken"));
    // The page token is the base64 form of a decimal start offset: "MzAw" decodes to 300. Text
    // that does not decode to a number is refused.
    const int start = pageToken.isEmpty() ? 0 : QByteArray::fromBase64(pageToken.toLatin1()).toInt(&ok);
    if (!ok || start < 0)
        return invalidArgument(QStringLiteral("Invalid page token"));

    const QList<StoredDocument> all = query.run(m_store.list(parent, collection), m_namePrefix);
    const int size = pageSize == 0 ? kDefaultPageSize : pageSize;
    QJsonArray documents;
    // The upper end is capped at the list size, so an offset past the end gives an empty page and
    // not an error. Each document is copied, which lets the mask trim the copy alone.
    for (qsizetype i = start; i < qMin<qsizetype>(all.size(), start + size); ++i) {
        StoredDocument document = all.at(i);
        if (request.hasQueryItem(QStringLiteral("mask.fieldPaths")))
            document.fields = values::project(document.fields, *mask);
        documents.append(documentJson(document, m_namePrefix));
    }
    QJsonObject result;
    if (!documents.isEmpty())
        result.insert(QStringLiteral("documents"), documents);
    // A token is sent only while documents remain. With 700 documents and the default size, the
    // pages start at 0, 300 and 600; the first two carry tokens for 300 and 600, and the last has
    // none.
    if (start + size < all.size())
        result.insert(
            QStringLiteral("nextPageToken"), QString::fromLatin1(QByteArray::number(start + size).toBase64()));
    return HttpServerResponse::json(200, result);
}

HttpServerResponse FirestoreApi::createDocument(
    const QString &parent, const QString &collection, const QJsonObject &body, const HttpServerRequest &request)
{
    // An id given by the client wins, even an empty one, and is then checked like any path
    // segment, since it did not pass through the checks in route().
    const QString id = request.hasQueryItem(QStringLiteral("documentId"))
        ? request.queryValue(QStringLiteral("documentId"))
        : autoId();
    if (!DocumentStore::validSegment(id))
        return invalidArgument(QStringLiteral("Invalid document id"));
    const QString path = (parent.isEmpty() ? QString() : parent + u'/') + collection + u'/' + id;
    // The name is overwritten with the one from the address, so a name in the body cannot direct
    // the write elsewhere.
    QJsonObject patched = body;
    patched.insert(QStringLiteral("name"), m_namePrefix + path);
    DocumentWrite write;
    if (auto error = DocumentWriter::parse({{QStringLiteral("update"), patched}}, QStringLiteral("document"), &write))
        return *error;
    // Set after parse() and before the rule check, so both the rules and the writer see a write
    // that requires the document to be absent.
    write.exists = false;
    if (!SecurityRules::canWriteDocument(m_uid, write, m_store.get(path), nowUs()))
        return permissionDenied();
    // Opened only after parsing and rules have passed. A failing apply() returns without commit(),
    // which rolls the change back.
    Transaction transaction(m_store.database().sql());
    QJsonObject result;
    DocumentWriter writer(m_store);
    if (auto error = writer.apply(write, m_store.nextTimeUs(), m_namePrefix, &result))
        return *error;
    transaction.commit();
    // Read back from the store so that the answer shows what was stored, including its create and
    // update times.
    return HttpServerResponse::json(200, documentJson(*m_store.get(path), m_namePrefix));
}

// Rebuilds the query parameters and body as a commit-style Write object, so that a patch is parsed
// and applied by the same code as a commit. Two masks take part: updateMask goes into the write,
// while mask only trims the answer.
HttpServerResponse FirestoreApi::patchDocument(
    const QString &path, const QJsonObject &body, const HttpServerRequest &request)
{
    QJsonObject write {{QStringLiteral("update"),
        QJsonObject {{QStringLiteral("name"), m_namePrefix + path},
            {QStringLiteral("fields"), body.value(QStringLiteral("fields"))}}}};
    // The mask is added only when the parameter is present, as a write without one and a write
    // with an empty one are different things to the parser.
    if (request.hasQueryItem(QStringLiteral("updateMask.fieldPaths"))) {
        write.insert(QStringLiteral("updateMask"),
            QJsonObject {{QStringLiteral("fieldPaths"),
                QJsonArray::fromStringList(request.queryValues(QStringLiteral("updateMask.fieldPaths")))}});
    }
    QJsonObject precondition;
    if (request.hasQueryItem(QStringLiteral("currentDocument.exists")))
        precondition.insert(QStringLiteral("exists"), request.queryValue(QStringLiteral("currentDocument.exists")));
    if (request.hasQueryItem(QStringLiteral("currentDocument.updateTime")))
        precondition.insert(
            QStringLiteral("updateTime"), request.queryValue(QStringLiteral("currentDocument.updateTime")));
    if (!precondition.isEmpty())
        write.insert(QStringLiteral("currentDocument"), precondition);
    DocumentWrite parsed;
    if (auto error = DocumentWriter::parse(write, QStringLiteral("document"), &parsed))
        return *error;
    if (!SecurityRules::canWriteDocument(m_uid, parsed, m_store.get(path), nowUs()))
        return permissionDenied();
    // Checked before the transaction starts, so a bad response mask refuses the request without
    // having changed the document.
    const auto mask = maskFromQuery(request, QStringLiteral("mask.fieldPaths"));
    if (!mask)
        return invalidArgument(QStringLiteral("Invalid field path in mask"));
    Transaction transaction(m_store.database().sql());
    QJsonObject result;
    DocumentWriter writer(m_store);
    if (auto error = writer.apply(parsed, m_store.nextTimeUs(), m_namePrefix, &result))
        return *error;
    transaction.commit();
    StoredDocument document = *m_store.get(path);
    // Trims the copy sent back; the stored document keeps its fields.
    if (request.hasQueryItem(QStringLiteral("mask.fieldPaths")))
        document.fields = values::project(document.fields, *mask);
    return HttpServerResponse::json(200, documentJson(document, m_namePrefix));
}

HttpServerResponse FirestoreApi::deleteDocument(const QString &path, const HttpServerRequest &request)
{
    // Filled in by hand because there is no body to parse; the path has already been validated
    // segment by segment in route().
    DocumentWrite write;
    write.kind = DocumentWrite::Kind::Delete;
    write.path = path;
    QJsonObject precondition;
    if (request.hasQueryItem(QStringLiteral("currentDocument.exists")))
        precondition.insert(QStringLiteral("exists"), request.queryValue(QStringLiteral("currentDocument.exists")));
    if (request.hasQueryItem(QStringLiteral("currentDocument.updateTime")))
        precondition.insert(
            QStringLiteral("updateTime"), request.queryValue(QStringLiteral("currentDocument.updateTime")));
    // Called even when neither parameter was sent, with an empty object in that case.
    if (auto error = DocumentWriter::parsePrecondition(precondition, &write))
        return *error;
    if (!SecurityRules::canWriteDocument(m_uid, write, m_store.get(path), nowUs()))
        return permissionDenied();
    Transaction transaction(m_store.database().sql());
    QJsonObject result;
    DocumentWriter writer(m_store);
    if (auto error = writer.apply(write, m_store.nextTimeUs(), m_namePrefix, &result))
        return *error;
    transaction.commit();
    return HttpServerResponse::json(200, {});
}

// Parses the query, asks the rules, checks for an index and only then reads. An empty parent means
// the root of the database.
HttpServerResponse FirestoreApi::runQuery(const QString &parent, const QJsonObject &body)
{
    if (!body.value(QStringLiteral("structuredQuery")).isObject())
        return invalidArgument(QStringLiteral("runQuery needs a structuredQuery"));
    DocumentQuery query;
    if (auto error = DocumentQuery::parse(body.value(QStringLiteral("structuredQuery")).toObject(), &query))
        return *error;
    // The rules judge the query by its parent, collection and reach, not by the documents it would
    // return, so it is refused or allowed as a whole.
    if (!SecurityRules::canQuery(m_uid, parent, query.collectionId(), query.allDescendants()))
        return permissionDenied();
    // Refuses the query before any document is read. The index definition travels inside the link
    // as compact JSON in URL-safe base64 without padding, so it needs no further escaping as a
    // query value.
    if (const auto index = m_indexes.missingIndex(query)) {
        const QByteArray definition = QJsonDocument(*index).toJson(QJsonDocument::Compact);
        return rpcError(400, QStringLiteral("FAILED_PRECONDITION"),
            QStringLiteral("The query requires an index. You can create it here: "
                           "https://console.firebase.google.com/v1/r/project/%1/firestore/indexes?create_composite=%2")
                .arg(m_tokens.projectId(),
                    QString::fromLatin1(
                        definition.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));
    }
    // Taken once, so that all results of the query carry the same read time.
    const QString readTime = formatRfc3339Micros(m_store.nextTimeUs());
    QJsonArray results;
    for (StoredDocument document :
        query.run(m_store.list(parent, query.collectionId(), query.allDescendants()), m_namePrefix)) {
        if (query.hasProjection())
            document.fields = values::project(document.fields, query.projection());
        results.append(QJsonObject {{QStringLiteral("document"), documentJson(document, m_namePrefix)},
            {QStringLiteral("readTime"), readTime}});
    }
    // An empty result still sends one element, with the read time and no document, so the client
    // never gets an empty array.
    if (results.isEmpty())
        results.append(QJsonObject {{QStringLiteral("readTime"), readTime}});
    return HttpServerResponse::jsonBytes(200, QJsonDocument(results).toJson(QJsonDocument::Compact));
}

// Works in two passes: names and rules for the whole list first, then the answers. One bad name or
// one refused document therefore refuses the entire batch.
HttpServerResponse FirestoreApi::batchGet(const QJsonObject &body)
{
    QStringList paths;
    for (const QJsonValue &name : body.value(QStringLiteral("documents")).toArray()) {
        const auto path = DocumentWriter::relativeDocumentPath(name.toString());
        if (!path)
            return invalidArgument(QStringLiteral("Invalid document name: ") + name.toString());
        if (!SecurityRules::canReadDocument(m_uid, *path, m_store.get(*path)))
            return permissionDenied();
        paths.append(*path);
    }
    const QString readTime = formatRfc3339Micros(m_store.nextTimeUs());
    QJsonArray results;
    // Answers follow the order of the request, and a name asked for twice is answered twice. An
    // absent document gives a "missing" entry with its full name and does not fail the call.
    for (const QString &path : paths) {
        const auto document = m_store.get(path);
        if (document)
            results.append(QJsonObject {{QStringLiteral("found"), documentJson(*document, m_namePrefix)},
                {QStringLiteral("readTime"), readTime}});
        else
            results.append(
                QJsonObject {{QStringLiteral("missing"), m_namePrefix + path}, {QStringLiteral("readTime"), readTime}});
    }
    return HttpServerResponse::jsonBytes(200, QJsonDocument(results).toJson(QJsonDocument::Compact));
}

// Parses all writes, checks them all against the rules, then applies them in order within one
// transaction.
HttpServerResponse FirestoreApi::commit(const QJsonObject &body)
{
    // Leaving out writes is allowed and commits nothing, answering with an empty writeResults and
    // a commit time. A value that is present must be an array.
    const QJsonValue writesValue = body.value(QStringLiteral("writes"));
    if (!writesValue.isUndefined() && !writesValue.isArray())
        return invalidArgument(QStringLiteral("Invalid value at 'writes'"));
    QList<DocumentWrite> writes;
    const QJsonArray array = writesValue.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        DocumentWrite write;
        // The label names the position for error texts, so the third write is reported as
        // writes[2].
        if (auto error = DocumentWriter::parse(array.at(i).toObject(), QStringLiteral("writes[%1]").arg(i), &write))
            return *error;
        writes.append(write);
    }
    // Rules first: a refused write refuses the whole commit.
    for (const DocumentWrite &write : writes) {
        // Each write is judged against the store as it is before this commit. A write to a
        // document that an earlier write in the list creates is checked as if that document were
        // still absent.
        if (!SecurityRules::canWriteDocument(m_uid, write, m_store.get(write.path), nowUs()))
            return permissionDenied();
    }
    // One time for the whole commit: it is passed to every write and returned as commitTime, so
    // the two agree.
    const qint64 commitUs = m_store.nextTimeUs();
    Transaction transaction(m_store.database().sql());
    DocumentWriter writer(m_store);
    QJsonArray results;
    for (const DocumentWrite &write : writes) {
        QJsonObject result;
        if (auto error = writer.apply(write, commitUs, m_namePrefix, &result))
            return *error; // the transaction rolls back: nothing of this commit stays
        // One result per write, in the order of the request, which is how a client matches them
        // up.
        results.append(result);
    }
    // A failed commit is answered with ABORTED, and the results gathered above are dropped.
    if (!transaction.commit())
        return rpcError(409, QStringLiteral("ABORTED"), QStringLiteral("The commit could not be applied."));
    return HttpServerResponse::json(200,
        {{QStringLiteral("writeResults"), results}, {QStringLiteral("commitTime"), formatRfc3339Micros(commitUs)}});
}

} // namespace velstrom::devcloud
