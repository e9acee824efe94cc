/*
 * Fetches the transfer history and sends files to a phone, both through agents that may be
 * reachable at several addresses. Each operation tries its addresses in order, logs a failure and
 * moves on, so callers get an empty list or false instead of the reason. History can also come
 * from a local file when the agents give no entries. Sending asks for the ordered routes once,
 * then stops at the first agent that accepts the file.
 */
#include "transfer/desktop_agent_service.h"

#include "account/device_config.h"
#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "core/velstrom_env.h"
#include "transfer/agent_file_upload.h"
#include "transfer/file_transfer_route.h"
#include "transfer/transfer_progress.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

namespace velstrom {

// The category starts at warning level, so the debug lines below stay silent until a logging rule
// enables them.
Q_LOGGING_CATEGORY(lcToPhone, "velstrom.transfer.phone", QtWarningMsg)

DesktopAgentService::DesktopAgentService(Deps deps, Options options)
    : m_deps(deps)
    , m_options(options)
{
}

DesktopAgentService::DesktopAgentService(Deps deps)
    : DesktopAgentService(deps, Options {})
{
}

// USERPROFILE is the Windows home folder and wins over HOME when both are set. With neither, the
// path is empty, which fetchTransferHistory() takes as "no file" when given as its historyFile
// option.
QString DesktopAgentService::defaultHistoryFile()
{
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.isEmpty())
        return profile + QStringLiteral("\\Velstrom\\transfer_history.json");
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home + QStringLiteral("/Velstrom/transfer_history.json");
    return {};
}

QList<TransferHistoryEntry> DesktopAgentService::entriesOf(const QByteArray &json)
{
    QList<TransferHistoryEntry> entries;
    // Malformed JSON, a missing "entries" or one that is not an array all end as an empty list,
    // because Qt's accessors return empty values instead of failing.
    const QJsonValue list = QJsonDocument::fromJson(json).object().value(QStringLiteral("entries"));
    for (const QJsonValue &item : list.toArray())
        entries.append(TransferHistoryEntry::fromJson(item.toObject()));
    return entries;
}

QCoro::Task<QList<TransferHistoryEntry>> DesktopAgentService::fetchTransferHistory()
{
    for (const QString &base : m_deps.env->agentBaseUrls()) {
        try {
            const HttpResponse response
                = co_await m_deps.api->get(AgentEndpoints::filesTransferHistory, m_options.historyTimeout, true, base);
            // Another status moves on to the next address, as an exception does. A 200 without
            // entries is different: it leaves the loop, so the remaining addresses are skipped and
            // the local file is read.
            if (response.status != 200)
                continue;
            const QList<TransferHistoryEntry> entries = entriesOf(response.body);
            if (!entries.isEmpty())
                co_return entries;
            break;
        } catch (const std::exception &error) {
            qCDebug(lcToPhone) << "history from" << base << "failed:" << error.what();
        }
    }
    if (m_options.historyFile.isEmpty())
        co_return QList<TransferHistoryEntry>();
    QFile file(m_options.historyFile);
    if (!file.open(QIODevice::ReadOnly))
        co_return QList<TransferHistoryEntry>();
    co_return entriesOf(file.readAll());
}

QString DesktopAgentService::senderName() const
{
    const QString name = m_deps.deviceConfig->getMainPc().value(QStringLiteral("name")).trimmed();
    return name.isEmpty() ? QStringLiteral("This PC") : name;
}

QCoro::Task<bool> DesktopAgentService::sendFileToMobile(
    PickedUpload file, QString recipientName, TransferProgress *progressPtr)
{
    // Held weakly because the object may go away during any of the awaits below.
    const QPointer<TransferProgress> progress(progressPtr);
    const TransferRoutes routes = co_await m_deps.routes->orderedRoutes();
    for (const TransferRouteSelection &route : routes) {
        // Checked before each route, so a cancel that ends one attempt does not start the next.
        if (progress && progress->cancelled())
            co_return false;
        const AgentFileUpload::Fields fields {
            {QStringLiteral("recipient_name"), recipientName}, {QStringLiteral("sender_name"), senderName()}};
        // The headers are fetched inside the try as well, so failing to get them also costs only
        // this route.
        try {
            // This PC's own credentials, as for every call to its agent.
            const HttpHeaders headers = co_await m_deps.api->headers(true);
            // The file is passed by value, so each attempt starts again from its beginning.
            const HttpResponse response = co_await AgentFileUpload::send(m_deps.http, route.baseUrl,
                AgentEndpoints::filesSendToMobile, headers, fields, file, progress.data(), m_options.uploadTimeout);
            if (AgentFileUpload::accepted(response))
                co_return true;
            qCDebug(lcToPhone) << "agent refused on" << route.baseUrl << response.status;
        } catch (const std::exception &error) {
            qCDebug(lcToPhone) << "send to phone on" << route.baseUrl << "failed:" << error.what();
        }
    }
    // Reached when no route accepted the file, including when there were no routes at all.
    co_return false;
}

} // namespace velstrom
