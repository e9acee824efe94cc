#pragma once

#include <QJsonObject>
#include <QString>

namespace velstrom::devcloud {

class AccountStore;
class DocumentStore;

// Another account asking to control one of an owner's PCs. Requests live at
// deviceAccessRequests/{ownerUid}/requests/{id}, outside every user's
// document rules, so only the functions below create or resolve them.
struct AccessRequestInput {
    QString ownerUid;
    QString requesterUid; // empty for a request made by a development command
    QString requesterName;
    QString requesterEmail;
    QString deviceName; // the asking device, e.g. "Pixel 8"
    QString agentId; // the owner's PC being asked for; may be empty
};

QString accessRequestPath(const QString &ownerUid, const QString &requestId);

// Stores a pending request and returns its id (an existing pending request of
// the same requester for the same PC is returned instead of a second one).
QString createAccessRequest(DocumentStore &documents, const AccessRequestInput &input);

// The owner's uid for {"owner_uid"} or {"owner_email"}; empty when unknown.
QString findAccessRequestOwner(const AccountStore &accounts, const QJsonObject &body);

} // namespace velstrom::devcloud
