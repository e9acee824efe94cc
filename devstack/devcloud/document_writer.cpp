/*
 * Turns one JSON write, an update or a delete with optional mask, server-time transforms and
 * precondition, into a DocumentWrite and applies it to the store. Parsing only validates and fills
 * the struct; applying reads the current document, tests the preconditions and then replaces or
 * removes it. Both steps return nullopt on success and a finished error response otherwise. The
 * time comes from the caller, so several writes can share one, and no transaction is opened here,
 * so making a group of writes atomic is up to the caller.
 */
#include "document_writer.h"

#include "document_store.h"
#include "firestore_values.h"
#include "rpc_error.h"
#include "time_format.h"

namespace velstrom::devcloud {

DocumentWriter::DocumentWriter(DocumentStore &store)
    : m_store(store)
{
}

// "projects/p/databases/(default)/documents/users/u1" gives "users/u1". Seven parts are the
// minimum, five of prefix plus a collection and a document id. The project id is not compared with
// anything.
std::optional<QString> DocumentWriter::relativeDocumentPath(const QString &name)
{
    const QStringList parts = name.split(u'/');
    if (parts.size() < 7 || parts.at(0) != QStringLiteral("projects") || parts.at(2) != QStringLiteral("databases")
        || parts.at(3) != QStringLiteral("(default)") || parts.at(4) != QStringLiteral("documents"))
        return std::nullopt;
    const QString path = parts.mid(5).join(u'/');
    QString parent;
    QString collection;
    // Called only to validate the path; the split results are not used.
    if (!DocumentStore::splitDocumentPath(path, &parent, &collection))
        return std::nullopt;
    return path;
}

// Both conditions may be given together, and apply() then requires both. One that is absent leaves
// its optional unset, which means it is not checked.
std::optional<HttpServerResponse> DocumentWriter::parsePrecondition(const QJsonObject &precondition, DocumentWrite *out)
{
    if (precondition.contains(QStringLiteral("exists"))) {
        const QJsonValue exists = precondition.value(QStringLiteral("exists"));
        if (exists.isBool())
            out->exists = exists.toBool();
        else if (exists.toString() == QStringLiteral("true") || exists.toString() == QStringLiteral("false"))
            out->exists = exists.toString() == QStringLiteral("true");
        else
            return invalidArgument(QStringLiteral("Invalid value at 'current_document.exists' (TYPE_BOOL)"));
    }
    if (precondition.contains(QStringLiteral("updateTime"))) {
        const auto time = parseRfc3339Micros(precondition.value(QStringLiteral("updateTime")).toString());
        if (!time)
            return invalidArgument(
                QStringLiteral("Invalid value at 'current_document.update_time' (google.protobuf.Timestamp)"));
        out->updateTimeUs = *time;
    }
    return std::nullopt;
}

// The where text only labels error messages. Mask paths and transforms are appended, so out should
// be fresh, and it may be partly filled when an error is returned.
std::optional<HttpServerResponse> DocumentWriter::parse(
    const QJsonObject &write, const QString &where, DocumentWrite *out)
{
    if (write.contains(QStringLiteral("delete"))) {
        out->kind = DocumentWrite::Kind::Delete;
        const auto path = relativeDocumentPath(write.value(QStringLiteral("delete")).toString());
        if (!path)
            return invalidArgument(QStringLiteral("Invalid document name at '%1.delete'").arg(where));
        out->path = *path;
    } else if (write.contains(QStringLiteral("update"))) {
        out->kind = DocumentWrite::Kind::Update;
        const QJsonObject document = write.value(QStringLiteral("update")).toObject();
        const auto path = relativeDocumentPath(document.value(QStringLiteral("name")).toString());
        if (!path)
            return invalidArgument(QStringLiteral("Invalid document name at '%1.update.name'").arg(where));
        out->path = *path;
        if (auto error = values::normalizeFields(
                document.value(QStringLiteral("fields")), where + QStringLiteral(".update"), &out->fields))
            return invalidArgument(*error);
        // The presence of the mask matters, not its size. An empty mask still sets hasMask, so
        // apply() keeps the existing fields and takes none from the body.
        if (write.contains(QStringLiteral("updateMask"))) {
            out->hasMask = true;
            for (const QJsonValue &fieldPath :
                write.value(QStringLiteral("updateMask")).toObject().value(QStringLiteral("fieldPaths")).toArray()) {
                const auto parsed = values::parseFieldPath(fieldPath.toString());
                if (!parsed)
                    return invalidArgument(
                        QStringLiteral("Invalid field path in '%1.update_mask': %2").arg(where, fieldPath.toString()));
                out->mask.append(*parsed);
            }
        }
    } else {
        return invalidArgument(QStringLiteral("'%1' needs an update or a delete operation").arg(where));
    }
    // Missing transforms are fine and loop over an empty array; any other type that is not an
    // array is an error.
    const QJsonValue transforms = write.value(QStringLiteral("updateTransforms"));
    if (!transforms.isUndefined() && !transforms.isArray())
        return invalidArgument(QStringLiteral("Invalid value at '%1.update_transforms'").arg(where));
    for (const QJsonValue &transform : transforms.toArray()) {
        const QJsonObject object = transform.toObject();
        const QString fieldPath = object.value(QStringLiteral("fieldPath")).toString();
        const auto parsed = values::parseFieldPath(fieldPath);
        if (!parsed)
            return invalidArgument(
                QStringLiteral("Invalid field path in '%1.update_transforms': %2").arg(where, fieldPath));
        if (object.value(QStringLiteral("setToServerValue")).toString() != QStringLiteral("REQUEST_TIME"))
            return invalidArgument(
                QStringLiteral("Only setToServerValue REQUEST_TIME is supported at '%1.update_transforms'").arg(where));
        if (out->kind == DocumentWrite::Kind::Delete)
            return invalidArgument(QStringLiteral("A delete cannot carry transforms at '%1'").arg(where));
        // The path is kept both parsed, for setting the value, and as the text the client sent.
        out->serverTimeTransforms.append({*parsed, fieldPath});
    }
    if (write.contains(QStringLiteral("currentDocument"))) {
        if (auto error = parsePrecondition(write.value(QStringLiteral("currentDocument")).toObject(), out))
            return error;
    }
    return std::nullopt;
}

std::optional<HttpServerResponse> DocumentWriter::apply(
    const DocumentWrite &write, qint64 timeUs, const QString &namePrefix, QJsonObject *result)
{
    // Read once and used three times: for the preconditions, for the creation time and as the base
    // of a masked update.
    const auto existing = m_store.get(write.path);
    const QString name = namePrefix + write.path;
    if (write.exists && *write.exists && !existing)
        return rpcError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No document to update: ") + name);
    if (write.exists && !*write.exists && existing)
        return rpcError(409, QStringLiteral("ALREADY_EXISTS"), QStringLiteral("Document already exists: ") + name);
    // A required update time also fails when the document does not exist. The comparison is exact
    // to the microsecond.
    if (write.updateTimeUs && (!existing || existing->updateUs != *write.updateTimeUs))
        return rpcError(400, QStringLiteral("FAILED_PRECONDITION"),
            QStringLiteral("The document's update time does not match: ") + name);

    *result = {};
    // Deleting a missing document succeeds unless a precondition forbids it. The result stays
    // empty, without an updateTime.
    if (write.kind == DocumentWrite::Kind::Delete) {
        if (!m_store.remove(write.path))
            return rpcError(500, QStringLiteral("INTERNAL"), QStringLiteral("Could not delete ") + name);
        return std::nullopt;
    }
    StoredDocument document;
    document.path = write.path;
    // The store replaces the whole row, so the original creation time has to be carried over here.
    document.createUs = existing ? existing->createUs : timeUs;
    document.updateUs = timeUs;
    if (write.hasMask) {
        // Named fields missing from the body are removed; unnamed ones stay.
        document.fields = existing ? existing->fields : QJsonObject {};
        // With {a: 1, b: 2} stored, a mask of a and c and a body of {c: 3}, the outcome is {b: 2,
        // c: 3}. A body field that the mask does not name is ignored.
        for (const QStringList &path : write.mask) {
            if (const auto value = values::get(write.fields, path))
                values::set(document.fields, path, *value);
            else
                values::remove(document.fields, path);
        }
    } else {
        // Without a mask the body replaces the document, so stored fields missing from it are
        // lost.
        document.fields = write.fields;
    }
    QJsonArray transformResults;
    // Transforms run after the body and mask, so the server time wins over a body value at the
    // same path. Results are appended in the order of the transforms, letting a client pair them
    // up.
    for (const DocumentWrite::Transform &transform : write.serverTimeTransforms) {
        values::set(document.fields, transform.path, values::timestamp(timeUs));
        transformResults.append(values::timestamp(timeUs));
    }
    if (!m_store.put(document))
        return rpcError(500, QStringLiteral("INTERNAL"), QStringLiteral("Could not write ") + name);
    // The reported time equals the stored updateUs, so a client can send it back as the updateTime
    // precondition of its next write.
    result->insert(QStringLiteral("updateTime"), formatRfc3339Micros(timeUs));
    if (!write.serverTimeTransforms.isEmpty())
        result->insert(QStringLiteral("transformResults"), transformResults);
    return std::nullopt;
}

} // namespace velstrom::devcloud
