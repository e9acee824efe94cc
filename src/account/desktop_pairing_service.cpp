/*
 * Asks the local agent for its current pairing code and turns the JSON reply into a
 * DesktopPairingCode. fetch checks the status and the shape of the body, then fromJson reads the
 * fields leniently, so a missing field gives a default instead of a failure.
 */
#include "account/desktop_pairing_service.h"

#include "agent/agent_api.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcPairing, "velstrom.account.pairing", QtWarningMsg)

namespace velstrom {

namespace {

QString valueText(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return QString();
    return value.toVariant().toString();
}

} // namespace

DesktopPairingCode DesktopPairingCode::fromJson(const QJsonObject &json)
{
    DesktopPairingCode record;
    record.code = valueText(json.value(QStringLiteral("code")));
    bool parsed = false;
    // Going through text accepts both 120 and "120". Text that is no whole number, or a missing
    // field, gives 0, which expired() reports as expired.
    const int expiresIn = valueText(json.value(QStringLiteral("expires_in"))).trimmed().toInt(&parsed);
    record.expiresIn = parsed ? expiresIn : 0;
    const QString agentId = valueText(json.value(QStringLiteral("agent_id")));
    // An empty id is stored as no id, so callers have one case to test.
    if (!agentId.isEmpty())
        record.agentId = agentId;
    return record;
}

DesktopPairingService::DesktopPairingService(AgentApi *api, QString localAgentBase)
    : m_api(api)
    , m_localAgentBase(std::move(localAgentBase))
{
}

QCoro::Task<std::optional<DesktopPairingCode>> DesktopPairingService::fetch(bool refresh)
{
    const QString path = refresh ? QStringLiteral("/pairing/code?refresh=1") : QStringLiteral("/pairing/code");
    try {
        const HttpResponse response = co_await m_api->get(path, timeout, false, m_localAgentBase);
        if (response.status != 200)
            co_return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (!doc.isObject())
            co_return std::nullopt;
        co_return DesktopPairingCode::fromJson(doc.object());
    } catch (const std::exception &error) {
        // Logged at debug level, below the category's default warning threshold, so a failure
        // stays silent unless that logging is turned on.
        qCDebug(lcPairing) << "reading the pairing code failed:" << error.what();
    }
    co_return std::nullopt;
}

} // namespace velstrom
