// What the development stack reads from its clients: the cloud's request
// heads, chunked bodies, multipart uploads, ID tokens, Firestore values and
// queries, the relay's request and answer heads and body framing, and the
// development agent's file uploads.
#include "fuzz_input.h"

#include "document_query.h"
#include "document_store.h"
#include "firestore_values.h"
#include "http_request_head.h"
#include "jwt.h"
#include "multipart_body.h"

#include "body_reader.h"
#include "http_head.h"

#include "sim_multipart_receiver.h"

#include <QBuffer>
#include <QTemporaryDir>

using namespace velstrom;

namespace {

// The rest of the input arrives in pieces whose sizes come from its bytes,
// as a socket would hand them over.
template<typename Take> void inPieces(const QByteArray &bytes, Take take)
{
    // Bytes the taker leaves in the buffer stay in front of the next piece, so a taker must remove
    // what it has used. It returns true to be given more.
    QByteArray pending;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // The byte at the start of a piece sets its size, from 1 to 64: "0" is 48, so 49 bytes go
        // out. The 1 added keeps the loop moving on a zero byte, and mid() cuts the last piece at
        // the end of the input.
        const qsizetype piece = 1 + uchar(bytes.at(at)) % 64;
        pending += bytes.mid(at, piece);
        at += piece;
        if (!take(pending))
            return;
    }
}

void readCloudRequest(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    devcloud::HttpServerRequest request;
    devcloud::RequestFraming framing;
    // A true result means the head was refused, so request and framing are used only after a false
    // one.
    if (devcloud::parseRequestHead(bytes.left(end), &request, &framing))
        return;
    keep(request.queryItems());
    keep(request.pathSegments());
    keep(request.queryValue(QStringLiteral("key")));
    // Only chunked bodies are read on; with other framing the bytes after the head are ignored.
    if (!framing.chunked)
        return;
    devcloud::ChunkedBodyReader chunks;
    QByteArray body;
    // The 4 skips the blank line that ends the head. Any result but NeedMore, a finished body or
    // an error, stops the feeding.
    inPieces(bytes.mid(end + 4), [&](QByteArray &pending) {
        return chunks.read(pending, [&](const QByteArray &payload) { body += payload; })
            == devcloud::ChunkedBodyReader::Result::NeedMore;
    });
}

void readMultipart(const QByteArray &bytes)
{
    // The first line is the content type and the rest the body. Without a newline the index is -1,
    // so the type is empty and the whole input is the body.
    const qsizetype newline = bytes.indexOf('\n');
    QByteArray body = bytes.mid(newline + 1);
    // The buffer reads from body itself, not a copy, so body must stay unchanged and outlive the
    // device.
    QBuffer device(&body);
    device.open(QIODevice::ReadOnly);
    devcloud::MultipartBody parts;
    // The offset and length found through the device count from the start of body, so the part is
    // cut from there.
    if (devcloud::parseMultipartRelated(bytes.left(qMax<qsizetype>(newline, 0)), &device, &parts))
        keep(body.mid(parts.dataOffset, parts.dataLength));
}

// A content type line, then the body in pieces as the agent's socket hands them over.
void readAgentUpload(const QByteArray &bytes)
{
    // One folder serves every input of the process, which spares making and removing one per run.
    static const QTemporaryDir folder;
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray boundary = sim::SimMultipartReceiver::boundaryOf(bytes.left(qMax<qsizetype>(newline, 0)));
    if (newline < 0 || boundary.isEmpty())
        return;
    sim::SimMultipartReceiver receiver(boundary, folder.path());
    inPieces(bytes.mid(newline + 1), [&](QByteArray &pending) {
        const bool more = receiver.feed(pending);
        // Each feed gets only the new piece, so the receiver itself must remember a boundary split
        // across two.
        pending.clear();
        return more && !receiver.complete();
    });
    // Fields are read even from an upload that broke off, the file only from a complete one that
    // has a file.
    keep(receiver.fields());
    if (receiver.complete() && receiver.file())
        keep(receiver.file()->fileName);
}

void readToken(const QByteArray &token)
{
    keep(devcloud::jwt::fromBase64Url(token));
    // A seed has to be signed with this same key for its claims to be reached past the signature
    // check.
    keep(devcloud::jwt::verify(token, QByteArrayLiteral("dev-signing-key")));
}

void readFirestoreValues(const QByteArray &json)
{
    const QJsonObject object = fuzz::objectOf(json);
    QJsonObject fields;
    if (devcloud::values::normalizeFields(object.value(QLatin1String("fields")), QStringLiteral("fields"), &fields))
        return;
    // Paths are looked up in the normalized fields, not in the raw input.
    for (const QString &path : object.value(QLatin1String("paths")).toVariant().toStringList()) {
        if (const auto parsed = devcloud::values::parseFieldPath(path)) {
            keep(devcloud::values::get(fields, *parsed));
            keep(devcloud::values::project(fields, {*parsed}));
        }
    }
    // Each field meets every other in both orders and also itself: three fields make nine
    // comparisons.
    for (auto a = fields.begin(); a != fields.end(); ++a) {
        for (auto b = fields.begin(); b != fields.end(); ++b)
            keep(devcloud::values::compare(a.value().toObject(), b.value().toObject()));
    }
    devcloud::DocumentQuery query;
    // As with normalizeFields, true means refused, so the query runs only on false, over a single
    // document made of the input's own fields.
    if (!devcloud::DocumentQuery::parse(object.value(QLatin1String("structuredQuery")).toObject(), &query)) {
        devcloud::StoredDocument document;
        document.path = QStringLiteral("users/u1");
        document.fields = fields;
        keep(query.run({document}, QStringLiteral("users/")).size());
    }
}

// The relay frames a body as the head says; the agent's answers as well.
void readRelayMessage(const QByteArray &bytes, bool answer)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    relay::HttpHead head;
    const bool parsed = answer ? relay::HttpHead::parseResponse(bytes.left(end), &head)
                               : relay::HttpHead::parseRequest(bytes.left(end), &head);
    if (!parsed)
        return;
    keep(head.keepAlive());
    keep(relay::HttpHead::serializeFields(head.endToEndHeaders()));
    const qint64 length = head.contentLength();
    using Framing = relay::BodyReader::Framing;
    // Chunked wins over a length. With neither, an answer runs until the connection closes while a
    // request has no body.
    const Framing framing = head.isChunked() ? Framing::Chunked
        : length >= 0                        ? Framing::Length
        : answer                             ? Framing::UntilClose
                                             : Framing::None;
    // A head without a usable length gives a negative number, which is raised to 0 for the reader.
    relay::BodyReader reader(framing, qMax<qint64>(length, 0));
    QByteArray body;
    inPieces(bytes.mid(end + 4),
        [&](QByteArray &pending) { return reader.take(pending, &body) == relay::BodyReader::Result::NeedMore; });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The list order must match the cases below, and its length decides the fallback: a first byte
    // of "{" gives 123 % 7 = 4, a relay request.
    const fuzz::Input input = fuzz::split(data, size,
        {"cloud-request", "multipart", "token", "firestore", "relay-request", "relay-answer", "agent-upload"});
    switch (input.kind) {
    case 0:
        readCloudRequest(input.payload);
        break;
    case 1:
        readMultipart(input.payload);
        break;
    case 2:
        readToken(input.payload);
        break;
    case 3:
        readFirestoreValues(input.payload);
        break;
    case 4:
        readRelayMessage(input.payload, false);
        break;
    case 5:
        readRelayMessage(input.payload, true);
        break;
    default:
        readAgentUpload(input.payload);
        break;
    }
    return 0;
}
