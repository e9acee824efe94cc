/*
 * Sends one file with its text fields to an agent as multipart/form-data and judges the reply. The
 * base is checked first, then the URL scheme picks the path. Plain http assembles the multipart
 * framing by hand around a file streamed by StreamedUpload, and other schemes let QHttpMultiPart
 * do the framing. Both paths name the parts alike, throw when the file cannot be opened, and start
 * the progress only after that check.
 */
#include "transfer/agent_file_upload.h"

#include "agent/agent_api.h"
#include "core/streamed_upload.h"
#include "core/velstrom_env.h"
#include "transfer/progress_file_device.h"
#include "transfer/transfer_progress.h"

#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>

#include <memory>
#include <stdexcept>

namespace velstrom {

namespace {

// Quotes a value for a Content-Disposition parameter.
QByteArray quoted(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    // Backslashes must be doubled first, or those added before quotes would be doubled too: a"b
    // becomes a\"b. Line breaks turn into spaces because a raw one would end the header line.
    bytes.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + bytes + '"';
}

} // namespace

// The texts are taken by value because the coroutine can suspend and outlive the caller's
// variables. The http client is a plain pointer and must live until the task ends. Errors thrown
// here reach the caller when it awaits the task.
QCoro::Task<HttpResponse> AgentFileUpload::send(HttpClient *http, QString base, QString path, HttpHeaders headers,
    Fields fields, PickedUpload file, TransferProgress *progressPtr, std::chrono::milliseconds timeout)
{
    // Uploads carry a bearer token, so the agent base policy applies.
    VelstromEnv::assertSecureAgentBase(base);
    // The progress object may be destroyed while the upload is suspended, so it is held weakly and
    // tested before use.
    const QPointer<TransferProgress> progress(progressPtr);
    const QUrl url = AgentApi::uri(base, path);
    if (url.scheme() == QLatin1String("http")) {
        // An agent on this PC or the LAN: the file streams from here in large
        // pieces (see StreamedUpload); https goes through the network stack.
        const QByteArray boundary = "velstrom-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        StreamedUpload upload;
        upload.url = url;
        upload.headers = std::move(headers);
        upload.contentType = "multipart/form-data; boundary=" + boundary;
        for (const auto &[name, value] : fields) {
            upload.head += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(name) + "\r\n\r\n"
                + value.toUtf8() + "\r\n";
        }
        upload.head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename="
            + quoted(file.name) + "\r\nContent-Type: application/octet-stream\r\n\r\n";
        // The leading line break ends the file's bytes and belongs to the delimiter, not to the
        // file. The trailing "--" marks the last part.
        upload.tail = "\r\n--" + boundary + "--\r\n";
        upload.filePath = file.path;
        upload.timeout = timeout;
        upload.cancel = progress.data();
        if (!QFileInfo(file.path).isFile())
            throw std::runtime_error(QStringLiteral("Cannot open %1").arg(file.path).toStdString());
        if (progress) {
            progress->begin(QFileInfo(file.path).size());
            upload.onFileProgress = [progress](qint64 sent) {
                if (progress)
                    progress->advance(sent);
            };
        }
        co_return co_await upload.send();
    }
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    auto *device = new ProgressFileDevice(file.path, progress.data(), multipart.get());
    // The unique_ptr still owns the multipart here, so throwing frees it. Only the final call
    // releases it.
    if (!device->open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open %1").arg(file.path).toStdString());
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=" + quoted(file.name));
    part.setRawHeader("Content-Type", "application/octet-stream");
    // The part keeps just a pointer to the device and reads it during the send, so the device must
    // stay alive and open until then.
    part.setBodyDevice(device);
    multipart->append(part);
    if (progress)
        progress->begin(device->size());
    co_return co_await http->sendMultipart(
        AgentApi::uri(base, path), std::move(headers), multipart.release(), timeout, std::nullopt, progress.data());
}

bool AgentFileUpload::accepted(const HttpResponse &response)
{
    if (response.status != 200)
        return false;
    // A captive portal or proxy page is no agent's answer, whatever its status.
    const QByteArray trimmed = response.body.trimmed();
    // The search covers the whole body, so even a JSON reply that quotes "<html" in a text is
    // refused.
    if (trimmed.startsWith('<') || trimmed.toLower().contains("<html"))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    // An empty body, plain text or a JSON array counts as accepted once the status is 200.
    if (!doc.isObject())
        return true;
    const QJsonValue status = doc.object().value(QStringLiteral("status"));
    // The comparison is exact: "error", "OK" or the boolean true are all refused.
    return status.isUndefined() || status.isNull() || status == QJsonValue(QStringLiteral("ok"));
}

} // namespace velstrom
