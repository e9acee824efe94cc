#pragma once

#include "transfer/file_transfer_result.h"

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class BackendFunctions;
class CloudAccount;
class FileStore;
class PeerDesktopTransferService;
class TransferProgress;

// Sends to a friend or to whoever joined a QR session: straight to their
// desktop when a grant allows it, otherwise through the file store with a
// notification by the backend. Never throws.
class FileTransferService {
public:
    struct Deps {
        CloudAccount *account = nullptr;
        FileStore *files = nullptr;
        BackendFunctions *functions = nullptr;
        PeerDesktopTransferService *peers = nullptr;
    };
    struct Options {
        std::chrono::milliseconds notifyTimeout {20000};
    };

    FileTransferService(Deps deps, Options options);
    explicit FileTransferService(Deps deps);

    // targetKind: "friend" or "qrSession".
    QCoro::Task<FileTransferResult> sendToFriend(PickedUpload file, QString recipientUid, QString sessionCode = {},
        QString targetKind = QStringLiteral("friend"), TransferProgress *progress = nullptr);

    // "friend-files/<sender>/<32 random hex digits>_<base name>".
    static QString storagePathFor(const QString &senderUid, const QString &fileName);
    // The part of a file name after the last "/" or "\".
    static QString baseName(const QString &fileName);

private:
    QCoro::Task<> removeQuietly(QString objectPath);

    Deps m_deps;
    Options m_options;
};

} // namespace velstrom
