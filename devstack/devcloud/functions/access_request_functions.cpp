// "requestDeviceAccess", "listDeviceAccessRequests" and
// "resolveDeviceAccessRequest": other accounts asking to control a PC.
#include "access_requests.h"

#include "account_store.h"
#include "document_store.h"
#include "firestore_values.h"
#include "function_registry.h"
#include "time_format.h"

#include <QJsonArray>
#include <QUuid>

#include <algorithm>

namespace velstrom::devcloud {

namespace {
const QString kPending = QStringLiteral("pending");
// Counted in UTF-16 units, before trimming.
constexpr qsizetype kMaxTextLength = 200;

QJsonObject stringValue(const QString &text)
{
    return {{QStringLiteral("stringValue"), text}};
}

// A missing field and a field of another type both read as an empty string.
QString readString(const QJsonObject &fields, const QString &name)
{
    return fields.value(name).toObject().value(QStringLiteral("stringValue")).toString();
}

// Leaves out empty texts instead of storing them; readString() gives the same empty string either
// way.
void setString(QJsonObject &fields, const QString &name, const QString &text)
{
    if (!text.isEmpty())
        fields.insert(name, stringValue(text));
}

QString requestsParent(const QString &ownerUid)
{
    return QStringLiteral("deviceAccessRequests/") + ownerUid;
}

// An optional text member of the body; false when it is there but not a short string.
bool optionalText(const QJsonObject &body, const QString &name, QString *out)
{
    const QJsonValue value = body.value(name);
    // *out keeps its value, so an absent member looks like an empty one to the caller.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString() || value.toString().size() > kMaxTextLength)
        return false;
    *out = value.toString().trimmed();
    return true;
}

// Fields that were never stored come out as empty strings, so the client finds the same members in
// each request. createdAt is taken from the document's own creation time, not from the field of
// that name.
QJsonObject requestJson(const StoredDocument &document)
{
    const QJsonObject &fields = document.fields;
    return {{QStringLiteral("id"), document.path.section(u'/', -1)},
        {QStringLiteral("requesterUid"), readString(fields, QStringLiteral("requesterUid"))},
        {QStringLiteral("requesterName"), readString(fields, QStringLiteral("requesterName"))},
        {QStringLiteral("requesterEmail"), readString(fields, QStringLiteral("requesterEmail"))},
        {QStringLiteral("deviceName"), readString(fields, QStringLiteral("deviceName"))},
        {QStringLiteral("agentId"), readString(fields, QStringLiteral("agentId"))},
        {QStringLiteral("status"), readString(fields, QStringLiteral("status"))},
        {QStringLiteral("createdAt"), formatRfc3339Micros(document.createUs)}};
}

// Finds the owner, checks the optional PC and leaves the storing to createAccessRequest(). Asking
// again while a request is pending returns the id of that request.
FunctionResult requestDeviceAccess(FunctionContext &context)
{
    const QString ownerUid = findAccessRequestOwner(context.accounts, context.body);
    if (ownerUid.isEmpty())
        return FunctionResult::failure(404, QStringLiteral("No account matches owner_uid or owner_email"));
    if (ownerUid == context.uid)
        return FunctionResult::failure(400, QStringLiteral("This PC already belongs to your account"));
    AccessRequestInput input;
    input.ownerUid = ownerUid;
    input.requesterUid = context.uid;
    if (!optionalText(context.body, QStringLiteral("agent_id"), &input.agentId)
        || !optionalText(context.body, QStringLiteral("device_name"), &input.deviceName))
        return FunctionResult::failure(400, QStringLiteral("agent_id and device_name must be short texts"));
    // The agent id becomes part of a document path, so validSegment() has to run before get(); the
    // || keeps that order. Without an agent id the request names no PC and this check is skipped.
    if (!input.agentId.isEmpty()
        && (!DocumentStore::validSegment(input.agentId)
            || !context.documents.get(QStringLiteral("users/%1/devices/%2").arg(ownerUid, input.agentId))))
        return FunctionResult::failure(404, QStringLiteral("That account has no such PC"));
    // Name and email come from the account store, not from the body, so a caller cannot pose as
    // somebody else to the owner.
    const auto requester = context.accounts.byUid(context.uid);
    input.requesterName = requester ? requester->displayName : QString();
    input.requesterEmail = requester ? requester->email : QString();
    const QString id = createAccessRequest(context.documents, input);
    if (id.isEmpty())
        return FunctionResult::failure(500, QStringLiteral("Could not store the access request"));
    return FunctionResult::success({{QStringLiteral("request_id"), id}, {QStringLiteral("status"), kPending}});
}

FunctionResult listDeviceAccessRequests(FunctionContext &context)
{
    // The parent path is built from the caller's uid, so an owner sees only requests addressed to
    // them.
    QList<StoredDocument> documents = context.documents.list(requestsParent(context.uid), QStringLiteral("requests"));
    // Oldest first.
    std::sort(documents.begin(), documents.end(),
        [](const StoredDocument &a, const StoredDocument &b) { return a.createUs < b.createUs; });
    QJsonArray requests;
    for (const StoredDocument &document : documents) {
        // Answered requests stay in the store and are only filtered out here.
        if (readString(document.fields, QStringLiteral("status")) == kPending)
            requests.append(requestJson(document));
    }
    return FunctionResult::success({{QStringLiteral("requests"), requests}});
}

// Approving writes a grant under the requester's account and then marks the request; denying only
// marks it.
FunctionResult resolveDeviceAccessRequest(FunctionContext &context)
{
    const QJsonValue idValue = context.body.value(QStringLiteral("request_id"));
    const QJsonValue approveValue = context.body.value(QStringLiteral("approve"));
    if (!idValue.isString() || idValue.toString().isEmpty())
        return FunctionResult::failure(400, QStringLiteral("request_id is required"));
    // Must be a real JSON boolean, so a missing member or the string "true" is not taken for a
    // denial.
    if (!approveValue.isBool())
        return FunctionResult::failure(400, QStringLiteral("approve must be true or false"));
    const QString requestId = idValue.toString();
    // Only the caller's own requests are looked at, so a foreign id is as unknown as a made-up one.
    auto request = DocumentStore::validSegment(requestId)
        ? context.documents.get(accessRequestPath(context.uid, requestId))
        : std::nullopt;
    if (!request)
        return FunctionResult::failure(404, QStringLiteral("Access request not found"));
    // An answer is final: a second call for the same request gets 409 and cannot turn a denial
    // into an approval.
    if (readString(request->fields, QStringLiteral("status")) != kPending)
        return FunctionResult::failure(409, QStringLiteral("This access request was already answered"));

    const bool approve = approveValue.toBool();
    // One time serves the grant and the request, so grantedAt and resolvedAt agree.
    const qint64 now = context.documents.nextTimeUs();
    const QString requesterUid = readString(request->fields, QStringLiteral("requesterUid"));
    // A request without a requester uid can still be approved, but there is no account to put a
    // grant under.
    if (approve && !requesterUid.isEmpty()) {
        // The request can no longer be granted, so it is deleted; a repeated call then gets 404. A
        // denial does not check the account.
        if (!context.accounts.byUid(requesterUid)) {
            context.documents.remove(request->path);
            return FunctionResult::failure(410, QStringLiteral("The account that asked no longer exists"));
        }
        // What the requester's devices read to learn they may reach this PC.
        StoredDocument grant;
        // The grant reuses the request id. If the update of the request fails further down, a
        // retry writes to the same path instead of adding a second grant.
        grant.path = QStringLiteral("users/%1/deviceAccessGrants/%2").arg(requesterUid, requestId);
        setString(grant.fields, QStringLiteral("ownerUid"), context.uid);
        // When the request named no PC, the grant has no agentId field either.
        setString(grant.fields, QStringLiteral("agentId"), readString(request->fields, QStringLiteral("agentId")));
        grant.fields.insert(QStringLiteral("grantedAt"), values::timestamp(now));
        grant.createUs = grant.updateUs = now;
        // The grant is stored before the request is marked. If this fails, the request is still
        // pending and can be answered again; in the other order it could end up approved with no
        // grant.
        if (!context.documents.put(grant))
            return FunctionResult::failure(500, QStringLiteral("Could not store the access grant"));
    }
    // Changes the copy that was read; nothing reaches the store until the put() below.
    request->fields.insert(
        QStringLiteral("status"), stringValue(approve ? QStringLiteral("approved") : QStringLiteral("denied")));
    request->fields.insert(QStringLiteral("resolvedAt"), values::timestamp(now));
    request->updateUs = now;
    if (!context.documents.put(*request))
        return FunctionResult::failure(500, QStringLiteral("Could not update the access request"));
    return FunctionResult::success(
        {{QStringLiteral("status"), approve ? QStringLiteral("approved") : QStringLiteral("denied")}});
}
} // namespace

// For owner "u1" and request "r1" this gives "deviceAccessRequests/u1/requests/r1".
QString accessRequestPath(const QString &ownerUid, const QString &requestId)
{
    return requestsParent(ownerUid) + QStringLiteral("/requests/") + requestId;
}

// Returns the uid of an existing account, or an empty string. owner_uid wins: when it is given but
// unknown, owner_email is not tried.
QString findAccessRequestOwner(const AccountStore &accounts, const QJsonObject &body)
{
    const QString uid = body.value(QStringLiteral("owner_uid")).toString();
    if (!uid.isEmpty()) {
        const auto owner = accounts.byUid(uid);
        return owner ? owner->uid : QString();
    }
    const QString email = body.value(QStringLiteral("owner_email")).toString();
    const auto owner = email.isEmpty() ? std::nullopt : accounts.byEmail(email);
    return owner ? owner->uid : QString();
}

// Returns the id of the new or already pending request, and an empty string when the owner uid is
// no valid path segment or the store refuses the document.
QString createAccessRequest(DocumentStore &documents, const AccessRequestInput &input)
{
    if (!DocumentStore::validSegment(input.ownerUid))
        return {};
    if (!input.requesterUid.isEmpty()) {
        for (const StoredDocument &existing :
            documents.list(requestsParent(input.ownerUid), QStringLiteral("requests"))) {
            // A request counts as the same when it is pending and has the same requester and PC;
            // two requests that name no PC match as well, since both agent ids read as empty. The
            // device name is not compared, so the stored one stays. Once answered, a request no
            // longer blocks a new one.
            if (readString(existing.fields, QStringLiteral("status")) == kPending
                && readString(existing.fields, QStringLiteral("requesterUid")) == input.requesterUid
                && readString(existing.fields, QStringLiteral("agentId")) == input.agentId)
                return existing.path.section(u'/', -1);
        }
    }
    StoredDocument document;
    // Id128 is 32 hex digits without braces or hyphens.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    document.path = accessRequestPath(input.ownerUid, id);
    setString(document.fields, QStringLiteral("requesterUid"), input.requesterUid);
    setString(document.fields, QStringLiteral("requesterName"), input.requesterName);
    setString(document.fields, QStringLiteral("requesterEmail"), input.requesterEmail);
    setString(document.fields, QStringLiteral("deviceName"), input.deviceName);
    setString(document.fields, QStringLiteral("agentId"), input.agentId);
    document.fields.insert(QStringLiteral("status"), stringValue(kPending));
    // Taken once, so the document's times and its createdAt field are equal.
    document.createUs = document.updateUs = documents.nextTimeUs();
    document.fields.insert(QStringLiteral("createdAt"), values::timestamp(document.createUs));
    return documents.put(document) ? id : QString();
}

// None of the three is anonymous, because the handlers rely on context.uid to tell whose requests
// they work on.
void registerAccessRequestFunctions(FunctionRegistry &registry)
{
    registry.add({QStringLiteral("requestDeviceAccess"), "POST", false, requestDeviceAccess});
    registry.add({QStringLiteral("listDeviceAccessRequests"), "GET", false, listDeviceAccessRequests});
    registry.add({QStringLiteral("resolveDeviceAccessRequest"), "POST", false, resolveDeviceAccessRequest});
}

} // namespace velstrom::devcloud
