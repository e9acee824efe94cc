/*
 * Holds the agent's request paths as shared constants, so callers need not spell them out. They
 * start with "/" and hold no host, which leaves the choice of base to the caller. A constant that
 * ends in "/" is incomplete until withId() adds the escaped id. One that already carries a query
 * must take further parameters with "&", since a second "?" would become part of the value.
 */
#pragma once

#include <QString>

// Paths of the PC agent's HTTP interface. A path that ends in "/" is followed
// by an id or a path; build those with the helpers at the end.
namespace velstrom::AgentEndpoints {

// The supervisor's probe in embedded_agent_service.cpp spells this path out itself, so a change
// here has to be made there too.
inline const QString ping = QStringLiteral("/ping");
inline const QString stats = QStringLiteral("/stats");
inline const QString runningGame = QStringLiteral("/runninggame");
inline const QString sessions = QStringLiteral("/sessions");
inline const QString activity = QStringLiteral("/activity");
inline const QString activityLog = QStringLiteral("/activity/log");

inline const QString games = QStringLiteral("/games");
// The same resource as games with a query added: the part before "?" must stay equal to that
// constant. The refresh variants of apps and pairingCode follow the same rule.
inline const QString gamesRefresh = QStringLiteral("/games?refresh=1");
inline const QString apps = QStringLiteral("/apps");
inline const QString appsRefresh = QStringLiteral("/apps?refresh=1");
inline const QString appsArchived = QStringLiteral("/apps/archived");

// The three launch prefixes overlap, so ids have to go through withId(). For example,
// withId(launch, "exe/7") gives "/launch/exe%2F7"; plain joining would give "/launch/exe/7", which
// falls under launchExe instead.
inline const QString launchExe = QStringLiteral("/launch/exe/");
inline const QString launch = QStringLiteral("/launch/");
inline const QString launchCustom = QStringLiteral("/launch/custom/");
inline const QString close = QStringLiteral("/close/");
inline const QString customAdd = QStringLiteral("/custom/add");

inline const QString macros = QStringLiteral("/macros");
inline const QString macrosCreate = QStringLiteral("/macros/create");
// Update, run and delete need an id, while the list and create paths are complete. For example,
// withId(macrosRun, "a b") gives "/macros/run/a%20b".
inline const QString macrosUpdate = QStringLiteral("/macros/update/");
inline const QString macrosRun = QStringLiteral("/macros/run/");
inline const QString macrosDelete = QStringLiteral("/macros/delete/");

inline const QString pairingCode = QStringLiteral("/pairing/code");
inline const QString pairingCodeRefresh = QStringLiteral("/pairing/code?refresh=1");
inline const QString notify = QStringLiteral("/notify");
inline const QString pcs = QStringLiteral("/pcs");

inline const QString filesTransferHistory = QStringLiteral("/files/transfer/history");
inline const QString filesSendToMobile = QStringLiteral("/files/send_to_mobile");
inline const QString filesReceivePeer = QStringLiteral("/files/receive_peer");

inline const QString clipboardGet = QStringLiteral("/clipboard/get");
inline const QString systemInfo = QStringLiteral("/systeminfo");
inline const QString orvoChat = QStringLiteral("/orvo/chat");

inline const QString phoneSms = QStringLiteral("/phone/sms");
inline const QString phoneSmsRequest = QStringLiteral("/phone/sms/request");
inline const QString phoneSmsOutbox = QStringLiteral("/phone/sms/outbox");
inline const QString phoneSmsClear = QStringLiteral("/phone/sms/clear");
inline const QString phoneCalls = QStringLiteral("/phone/calls");
inline const QString phoneCallsRequest = QStringLiteral("/phone/calls/request");
inline const QString phoneCallsOutbox = QStringLiteral("/phone/calls/outbox");

inline const QString mirrorHistory = QStringLiteral("/notifications/mirror/history");
// Differs from mirrorHistory only in its query, so both address one path and have to change
// together.
inline const QString mirrorHistoryChats = QStringLiteral("/notifications/mirror/history?chats=1");
inline const QString mirrorClear = QStringLiteral("/notifications/mirror/clear");

inline const QString phonePhotos = QStringLiteral("/phone/photos");
inline const QString phonePhotosCatalog = QStringLiteral("/phone/photos/catalog");
// The thumb and file prefixes take a photo id, for example "/phone/photos/thumb/12"; the paths
// ending in "request" are sent as they stand.
inline const QString phonePhotosThumb = QStringLiteral("/phone/photos/thumb/");
inline const QString phonePhotosFile = QStringLiteral("/phone/photos/file/");
inline const QString phonePhotosCatalogRequest = QStringLiteral("/phone/photos/catalog/request");
inline const QString phonePhotosThumbRequest = QStringLiteral("/phone/photos/thumb/request");
inline const QString phonePhotosSaveRequest = QStringLiteral("/phone/photos/save/request");

inline const QString phoneScreenSession = QStringLiteral("/phone/screen/session");
inline const QString phoneCameraSession = QStringLiteral("/phone/camera/session");
inline const QString phoneScreenFrame = QStringLiteral("/phone/screen/frame");
inline const QString phoneCameraFrame = QStringLiteral("/phone/camera/frame");
inline const QString phoneRemoteInput = QStringLiteral("/phone/remote/input");

// "<prefix><id>" with the id escaped as one URI component, so an id holding
// "/", "?" or "#" cannot change which endpoint is called.
QString withId(const QString &prefix, const QString &id);

} // namespace velstrom::AgentEndpoints
