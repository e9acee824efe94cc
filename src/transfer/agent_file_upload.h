#pragma once

#include "core/http_client.h"
#include "transfer/file_transfer_result.h"

#include <QList>
#include <QPair>

#include <chrono>

namespace velstrom {

class TransferProgress;

// One file as a multipart upload to an agent: text fields, then the part
// "file" streamed from disk through the send's progress, which a cancel
// stops. The caller gives the agent client's standard headers and
// credentials; the base must pass the agent base policy.
namespace AgentFileUpload {

using Fields = QList<QPair<QString, QString>>;

QCoro::Task<HttpResponse> send(HttpClient *http, QString base, QString path, HttpHeaders headers, Fields fields,
    PickedUpload file, TransferProgress *progress, std::chrono::milliseconds timeout);

// An agent took the file: status 200 and a body that is not a JSON object
// (but not an HTML page), or one whose "status" is absent, null or "ok".
bool accepted(const HttpResponse &response);

} // namespace AgentFileUpload

} // namespace velstrom
