/*
 * Receives uploaded files, stores them under a free name and keeps a history of them. The
 * request's headers are checked before its body is taken; the caller then gets either a refusal or
 * a sink that passes the chunks to a multipart receiver. At the end of the body the upload is
 * accepted by its path or token, or after the cloud has confirmed a transfer grant, so the answer
 * may come later through a callback. An accepted file is moved into its folder first and recorded
 * afterwards. The history lives in memory and is mirrored in a JSON file that is read again at the
 * next start.
 */
#include "sim_file_transfers.h"

#include "sim_multipart_receiver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace velstrom::sim {

namespace {

const QString receivePeer = QStringLiteral("/files/receive_peer");
const QString sendToMobile = QStringLiteral("/files/send_to_mobile");

SimResponse jsonResponse(int status, const QJsonObject &body)
{
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

SimResponse errorResponse(int status, const QString &message)
{
    return jsonResponse(
        status, {{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("error"), message}});
}

} // namespace

// Ties one request body to its receiver. The receiver is shared because a grant check can outlast
// this sink; the owner is a plain pointer and must outlive it.
class FileUploadSink final : public SimUploadSink {
public:
    FileUploadSink(SimFileTransfers *owner, SimRequest head, QByteArray boundary, QString folder)
        : m_owner(owner)
        , m_head(std::move(head))
        , m_receiver(std::make_shared<SimMultipartReceiver>(std::move(boundary), std::move(folder)))
    {
    }

    bool feed(const QByteArray &chunk) override { return m_receiver->feed(chunk); }
    QString error() const override { return m_receiver->error(); }
    void finish(std::function<void(SimResponse)> respond) override
    {
        // A body that stops before the closing boundary may hold half a file, so it is refused
        // before the owner sees it.
        if (!m_receiver->complete()) {
            respond(errorResponse(400, QStringLiteral("the multipart body ended early")));
            return;
        }
        m_owner->finishUpload(m_head, m_receiver.get(), std::move(respond), m_receiver);
    }

private:
    SimFileTransfers *m_owner;
    SimRequest m_head;
    std::shared_ptr<SimMultipartReceiver> m_receiver;
};

SimFileTransfers::SimFileTransfers(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_network.setProxy(QNetworkProxy::NoProxy);
    // Created first, since the history file is written into this folder and QSaveFile does not
    // create folders.
    QDir().mkpath(m_options.folder);
    QFile stored(QDir(m_options.folder).filePath(QStringLiteral("transfer_history.json")));
    if (stored.open(QIODevice::ReadOnly))
        m_history = QJsonDocument::fromJson(stored.readAll()).object().value(QStringLiteral("entries")).toArray();
}

QStringList SimFileTransfers::uploadPaths()
{
    return {receivePeer, sendToMobile};
}

// Turns a name chosen by the sender into a plain file name. "../../con.txt" loses its folders and
// becomes "_con.txt", ".profile" becomes "_.profile", and "photos/" has nothing after the slash
// and becomes "file".
QString SimFileTransfers::safeName(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    // Device names on Windows, which are reserved there with an extension too: "nul" and "NUL.txt"
    // both match, "null.txt" does not.
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"), QRegularExpression::CaseInsensitiveOption);
    QString base = name.section(separators, -1);
    base.replace(control, QStringLiteral("_"));
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("file");
    if (reserved.match(base).hasMatch() || base.startsWith(u'.'))
        base.prepend(u'_');
    // Cut after the underscore is added, so the result is never longer than 200 characters.
    return base.left(200);
}

// Tries the name itself, then numbers before the last extension: if "a.txt" and "a_1.txt" exist,
// the result is "a_2.txt". It only looks and reserves nothing.
QString SimFileTransfers::uniqueTarget(const QString &folder, const QString &name) const
{
    const QDir dir(folder);
    QString candidate = dir.filePath(name);
    // A dot counts as the start of an extension only after the first character. "a.tar.gz" splits
    // into "a.tar" and ".gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(extension));
    return candidate;
}

// Returns a sink, or nullptr with *refusal filled. Each of the two identity headers is compared
// only when it is present. An upload to the receive path without a token passes here, and
// finishUpload() then asks for a grant.
std::unique_ptr<SimUploadSink> SimFileTransfers::openUpload(const SimRequest &head, SimResponse *refusal)
{
    const QByteArray authorization = head.header("authorization");
    const QByteArray agentId = head.header("x-velstrom-agent-id");
    if (!agentId.isEmpty() && agentId != m_options.agentId.toUtf8()) {
        *refusal = errorResponse(401, QStringLiteral("unauthorized"));
        return nullptr;
    }
    if (!authorization.isEmpty() && authorization != "Bearer " + m_options.token.toUtf8()) {
        *refusal = errorResponse(401, QStringLiteral("unauthorized"));
        return nullptr;
    }
    // The desktop of this PC may hand files to the phone before it is
    // paired; another desktop needs the token or a grant (checked at the end).
    if (head.path == sendToMobile && authorization.isEmpty() && !head.peer.isLoopback()) {
        *refusal = errorResponse(401, QStringLiteral("unauthorized"));
        return nullptr;
    }
    const QByteArray boundary = SimMultipartReceiver::boundaryOf(head.header("content-type"));
    if (boundary.isEmpty()) {
        *refusal = errorResponse(400, QStringLiteral("expected a multipart/form-data body"));
        return nullptr;
    }
    return std::make_unique<FileUploadSink>(this, head, boundary, m_options.folder);
}

// Answers once on every path, either before returning or when the cloud has replied. receiver is a
// plain pointer into the object that keepAlive owns.
void SimFileTransfers::finishUpload(const SimRequest &head, SimMultipartReceiver *receiver,
    std::function<void(SimResponse)> respond, std::shared_ptr<void> keepAlive)
{
    if (!receiver->file() || receiver->file()->field != QLatin1String("file")) {
        respond(errorResponse(400, QStringLiteral("a file part named \"file\" is required")));
        return;
    }
    // Needs no further check: openUpload() let this path through only with the right token or from
    // a loopback peer.
    if (head.path == sendToMobile) {
        respond(accept(head, receiver, QStringLiteral("sent")));
        return;
    }
    // A header that is present here was already compared with the token in openUpload(), so its
    // presence is enough.
    if (!head.header("authorization").isEmpty()) {
        respond(accept(head, receiver, QStringLiteral("received")));
        return;
    }
    // The grant travels as form fields in the body, so it cannot be checked before the upload has
    // been read.
    const QString grantId = receiver->fields().value(QStringLiteral("grant_id"));
    const QString uploadToken = receiver->fields().value(QStringLiteral("upload_token"));
    if (grantId.isEmpty() || uploadToken.isEmpty()) {
        respond(errorResponse(401, QStringLiteral("a token or a transfer grant is required")));
        return;
    }
    // The lambda holds copies, among them keepAlive, which it never uses: without it the receiver
    // could be gone when the cloud answers.
    redeemGrant(grantId, uploadToken, [this, head, receiver, respond, keepAlive](bool accepted, QString reason) {
        if (!accepted) {
            receiver->discard();
            respond(errorResponse(403, reason));
            return;
        }
        respond(accept(head, receiver, QStringLiteral("received")));
    });
}

// Asks the cloud whether the grant is good for this agent. Without a cloud, done runs before this
// returns; otherwise it runs from the event loop. If this object is destroyed first, the
// connection goes with it and done is not called.
void SimFileTransfers::redeemGrant(
    const QString &grantId, const QString &uploadToken, std::function<void(bool, QString)> done)
{
    if (!m_options.cloud.isValid()) {
        done(false, QStringLiteral("this agent cannot check transfer grants"));
        return;
    }
    QUrl url = m_options.cloud;
    url.setPath(url.path() + QStringLiteral("/api/redeemDesktopPeerGrant"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // After the timeout the reply finishes without an HTTP status, which reads as 0 below and
    // counts as a refusal.
    request.setTransferTimeout(10000);
    const QJsonObject body {{QStringLiteral("grant_id"), grantId}, {QStringLiteral("upload_token"), uploadToken},
        {QStringLiteral("agent_id"), m_options.agentId}};
    QNetworkReply *reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        // Both are required, and the comparison is by type: "ok": 1 or "ok": "true" does not count
        // as accepted.
        if (status == 200 && answer.value(QStringLiteral("ok")) == QJsonValue(true)) {
            done(true, QString());
            return;
        }
        // The cloud's own reason is passed on and becomes the message of the 403 answer.
        const QString error = answer.value(QStringLiteral("error")).toString();
        done(false, error.isEmpty() ? QStringLiteral("the transfer grant was not accepted") : error);
    });
}

// Stores the file and builds the answer. The direction picks both the folder and the form field
// that names the other side. The caller must have checked the sender and that a file part exists.
SimResponse SimFileTransfers::accept(const SimRequest &head, SimMultipartReceiver *receiver, const QString &direction)
{
    const QString name = safeName(receiver->file()->fileName);
    const qint64 size = receiver->file()->size;
    const QString folder
        = QDir(m_options.folder)
              .filePath(direction == QLatin1String("sent") ? QStringLiteral("to_phone") : QStringLiteral("received"));
    QDir().mkpath(folder);
    const QString target = uniqueTarget(folder, name);
    // A failed move returns before record(), so the history lists only files that were stored.
    if (!receiver->commitTo(target))
        return errorResponse(500, QStringLiteral("could not store the file"));
    const QHash<QString, QString> fields = receiver->fields();
    const QString peer = direction == QLatin1String("sent") ? fields.value(QStringLiteral("recipient_name"))
                                                            : fields.value(QStringLiteral("peer_name"));
    // Records the name in the folder, not the one sent: a second "a.txt" is listed and answered as
    // "a_1.txt".
    record({{QStringLiteral("filename"), QFileInfo(target).fileName()}, {QStringLiteral("size"), size},
        {QStringLiteral("direction"), direction}, {QStringLiteral("peer_name"), peer},
        {QStringLiteral("sender_name"), fields.value(QStringLiteral("sender_name"))},
        {QStringLiteral("timestamp"), QDateTime::currentDateTime().toString(Qt::ISODate)}});
    std::printf("%s %s (%lld bytes) via %s\n", qPrintable(direction), qPrintable(QFileInfo(target).fileName()),
        static_cast<long long>(size), qPrintable(head.path));
    std::fflush(stdout);
    return jsonResponse(200,
        {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("filename"), QFileInfo(target).fileName()},
            {QStringLiteral("size"), size}});
}

// Puts the newest entry first and drops the oldest beyond 200, then rewrites the whole file.
void SimFileTransfers::record(QJsonObject entry)
{
    m_history.prepend(entry);
    while (m_history.size() > 200)
        m_history.removeLast();
    // QSaveFile replaces the old file only at commit(), so an interrupted write leaves the
    // previous history readable. If the file cannot be opened, the entry stays in memory only.
    QSaveFile file(QDir(m_options.folder).filePath(QStringLiteral("transfer_history.json")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(QJsonObject {{QStringLiteral("entries"), m_history}}).toJson());
        file.commit();
    }
}

// Answers from memory, so it also shows entries that could not be written to the file.
SimResponse SimFileTransfers::history() const
{
    return jsonResponse(200, {{QStringLiteral("entries"), m_history}});
}

} // namespace velstrom::sim
