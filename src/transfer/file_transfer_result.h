#pragma once

#include "transfer/transfer_route.h"

#include <QString>

#include <exception>
#include <optional>

namespace velstrom {

// The outcome of one send: the route used or last tried, its notice, and a
// message for the user when it failed.
struct FileTransferResult {
    bool ok = false;
    TransferRouteKind route = TransferRouteKind::Relay;
    std::optional<QString> notice;
    std::optional<QString> error;

    static FileTransferResult failure(QString message, TransferRouteKind route = TransferRouteKind::Relay)
    {
        return {false, route, std::nullopt, std::move(message)};
    }
};

// A file the user picked: sent from disk, never read whole into memory.
struct PickedUpload {
    QString name; // the name it is sent under
    QString path; // where it is read from
    qint64 size = 0;

    // From a local file: its name and current size.
    static PickedUpload fromFile(const QString &path);
};

namespace TransferTexts {
inline const QString cancelled = QStringLiteral("Send cancelled.");
inline const QString signInToSend = QStringLiteral("Sign in to send files.");
inline const QString fileEmpty = QStringLiteral("File is empty.");
inline const QString couldNotNotifyFriend = QStringLiteral("Could not notify friend.");
inline const QString sendFailed = QStringLiteral("Send failed");
QString noPairingToken(const QString &deviceName);
// The readable text of whatever a send caught.
QString errorText(const std::exception_ptr &error);
} // namespace TransferTexts

} // namespace velstrom
