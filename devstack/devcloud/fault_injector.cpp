/*
 * Queues failures described as JSON and hands them out to matching requests in place of real
 * answers. add() checks a description and appends it to m_faults; take() scans that list in order,
 * builds the answer for the first match through answer(), and drops the entry once its count is
 * used up. answer() picks between an HTML page and a JSON error body, and shapes the JSON after
 * the service that was called.
 */
#include "fault_injector.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velstrom::devcloud {

namespace {

const QStringList kServices = {QStringLiteral("firestore"), QStringLiteral("storage"), QStringLiteral("functions"),
    QStringLiteral("accounts"), QStringLiteral("any")};

// The canonical status each code stands for in a google.rpc.Status body.
QString rpcStatus(int status)
{
    // 408 and 504 share one status. The default covers 500 and the other 5xx codes add() lets
    // through, such as 501.
    switch (status) {
    case 408:
    case 504:
        return QStringLiteral("DEADLINE_EXCEEDED");
    case 409:
        return QStringLiteral("ABORTED");
    case 429:
        return QStringLiteral("RESOURCE_EXHAUSTED");
    case 503:
        return QStringLiteral("UNAVAILABLE");
    default:
        return QStringLiteral("INTERNAL");
    }
}

// Message text for the same groups of codes as rpcStatus(); a code added to one switch needs its
// case in the other.
QString reason(int status)
{
    switch (status) {
    case 408:
    case 504:
        return QStringLiteral("Deadline exceeded.");
    case 409:
        return QStringLiteral("Transaction lock timeout.");
    case 429:
        return QStringLiteral("Quota exceeded.");
    case 503:
        return QStringLiteral("The service is currently unavailable.");
    default:
        return QStringLiteral("Internal error encountered.");
    }
}

} // namespace

// Returns nullopt when the fault is queued. Every check runs before the append, so a refused
// description leaves the queue as it was.
std::optional<QString> FaultInjector::add(const QJsonObject &description)
{
    Fault fault;
    fault.service = description.value(QStringLiteral("service")).toString(QStringLiteral("any"));
    if (!kServices.contains(fault.service))
        return QStringLiteral("service must be one of ") + kServices.join(QStringLiteral(", "));
    // A missing or non-integer status falls back to 503, so the text "500" in quotes also gives
    // 503.
    fault.status = description.value(QStringLiteral("status")).toInt(503);
    const bool transient = (fault.status >= 500 && fault.status <= 599) || fault.status == 408 || fault.status == 409
        || fault.status == 429;
    if (!transient)
        return QStringLiteral("status must be a 5xx, 408, 409 or 429");
    // The lower bound matters to take(), which removes an entry when its count reaches exactly 0;
    // a count starting at 0 would step to -1 and stay queued.
    fault.remaining = description.value(QStringLiteral("count")).toInt(1);
    if (fault.remaining < 1 || fault.remaining > 1000)
        return QStringLiteral("count must be between 1 and 1000");
    fault.pathContains = description.value(QStringLiteral("pathContains")).toString();
    fault.html = description.value(QStringLiteral("html")).toBool(false);
    m_faults.append(fault);
    return std::nullopt;
}

// The oldest matching fault wins. With a storage fault and then an "any" fault of count 2 queued,
// a firestore request skips the first, gets the second and leaves it with count 1.
std::optional<HttpServerResponse> FaultInjector::take(const QString &service, const HttpServerRequest &request)
{
    const QString path = percentDecode(request.rawPath, false);
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault &fault = m_faults[i];
        if (fault.service != QStringLiteral("any") && fault.service != service)
            continue;
        // An empty pathContains matches every path.
        if (!fault.pathContains.isEmpty() && !path.contains(fault.pathContains))
            continue;
        // Built before the removal below, because fault refers into m_faults and is no longer
        // valid after removeAt().
        const HttpServerResponse response = answer(fault, service, request);
        if (--fault.remaining == 0)
            m_faults.removeAt(i);
        return response;
    }
    return std::nullopt;
}

HttpServerResponse FaultInjector::htmlPage(int status, const QString &path)
{
    const QString title = status == 404 ? QStringLiteral("Not Found") : QStringLiteral("Server Error");
    const QString detail = status == 404
        ? QStringLiteral("The requested URL <code>%1</code> was not found on this server.").arg(path.toHtmlEscaped())
        : QStringLiteral("The server encountered a temporary error and could not complete your request.");
    // The two-argument arg() fills %2 and %3 in one pass, so a percent sequence inside the
    // requested path is not taken for a placeholder.
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html lang=en>\n<meta charset=utf-8>\n"
                                        "<title>Error %1 (%2)</title>\n<p><b>%1.</b> That is an error.\n<p>%3\n")
                             .arg(status)
                             .arg(title, detail);
    return HttpServerResponse::text(status, page.toUtf8(), "text/html; charset=UTF-8");
}

HttpServerResponse FaultInjector::answer(const Fault &fault, const QString &service, const HttpServerRequest &request)
{
    // 502 comes from the front end, never from the service itself.
    if (fault.html || fault.status == 502)
        return htmlPage(fault.status, percentDecode(request.rawPath, false));
    // The service argument is the one the request went to, not the fault's own filter, so an "any"
    // fault still takes the called service's shape.
    QJsonObject error {{QStringLiteral("code"), fault.status}, {QStringLiteral("message"), reason(fault.status)}};
    if (service == QStringLiteral("firestore") || service == QStringLiteral("any"))
        error.insert(QStringLiteral("status"), rpcStatus(fault.status));
    const QJsonObject body {{QStringLiteral("error"), error}};
    // The streamed calls frame their answers, errors included, as an array.
    const QByteArray path = request.rawPath;
    if (service == QStringLiteral("firestore") && (path.endsWith(":runQuery") || path.endsWith(":batchGet")))
        return HttpServerResponse::jsonBytes(
            fault.status, QJsonDocument(QJsonArray {body}).toJson(QJsonDocument::Compact));
    return HttpServerResponse::json(fault.status, body);
}

} // namespace velstrom::devcloud
