// "touchDeviceSeen" and "removeDeviceSecret": the caller's own device row.
#include "function_registry.h"

#include "document_store.h"
#include "firestore_values.h"

namespace velstrom::devcloud {

namespace {
// The device row's field that holds the agent's secret.
const QString kSecretField = QStringLiteral("agentSecret");

// The agent id of the body, or an error result.
std::optional<FunctionResult> readAgentId(const FunctionContext &context, QString *agentId)
{
    // Text made only of spaces is refused, but an accepted id is used exactly as sent: trimming
    // serves the emptiness test and does not change the value.
    const QJsonValue value = context.body.value(QStringLiteral("agent_id"));
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return FunctionResult::failure(400, QStringLiteral("agent_id is required"));
    *agentId = value.toString();
    // The id becomes one segment of a document path in both callers, so it has to pass this check
    // before any path is built from it.
    if (!DocumentStore::validSegment(*agentId))
        return FunctionResult::failure(400, QStringLiteral("agent_id is not a valid device id"));
    return std::nullopt;
}

FunctionResult touchDeviceSeen(FunctionContext &context)
{
    QString agentId;
    if (auto failure = readAgentId(context, &agentId))
        return *failure;
    // The path starts with the caller's own uid, so an agent id belonging to another account ends
    // in 404 here.
    auto device = context.documents.get(QStringLiteral("users/%1/devices/%2").arg(context.uid, agentId));
    if (!device)
        return FunctionResult::failure(404, QStringLiteral("Device not found"));
    // One time value serves both the row and its lastSeenAt field. The row's updateUs also matters
    // elsewhere: recipientDesktop in the transfer functions picks the desktop with the largest
    // one.
    device->updateUs = context.documents.nextTimeUs();
    values::set(device->fields, {QStringLiteral("lastSeenAt")}, values::timestamp(device->updateUs));
    if (!context.documents.put(*device))
        return FunctionResult::failure(500, QStringLiteral("Could not update the device"));
    return FunctionResult::success();
}

FunctionResult removeDeviceSecret(FunctionContext &context)
{
    QString agentId;
    if (auto failure = readAgentId(context, &agentId))
        return *failure;
    auto device = context.documents.get(QStringLiteral("users/%1/devices/%2").arg(context.uid, agentId));
    // A row that is already gone holds no secret: removing it again succeeds.
    if (!device || !device->fields.contains(kSecretField))
        return FunctionResult::success();
    // Only the secret leaves the row; the device and its other fields stay. Like a touch, this
    // write raises updateUs, but lastSeenAt keeps its old value.
    device->fields.remove(kSecretField);
    device->updateUs = context.documents.nextTimeUs();
    if (!context.documents.put(*device))
        return FunctionResult::failure(500, QStringLiteral("Could not update the device"));
    return FunctionResult::success();
}
} // namespace

void registerDeviceFunctions(FunctionRegistry &registry)
{
    // Both handlers build their paths from context.uid, hence the false flag that keeps them for
    // signed-in callers.
    registry.add({QStringLiteral("touchDeviceSeen"), "POST", false, touchDeviceSeen});
    registry.add({QStringLiteral("removeDeviceSecret"), "POST", false, removeDeviceSecret});
}

} // namespace velstrom::devcloud
