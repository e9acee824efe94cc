/*
 * Sends a file to another user, first straight to their desktop and, if that does not work out, by
 * uploading it to the file store and asking the backend to notify them. sendToFriend() runs these
 * steps in order, and a later step starts only if the earlier one left the send open. The uploaded
 * object is useful only once the recipient is notified, so it is removed again after a cancel or a
 * refusal by the backend.
 */
#include "transfer/file_transfer_service.h"

#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"
#include "cloud/file_store.h"
#include "transfer/peer_desktop_transfer_service.h"
#include "transfer/progress_file_device.h"
#include "transfer/transfer_json.h"
#include "transfer/transfer_progress.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

#include <memory>

namespace velstrom {

Q_LOGGING_CATEGORY(lcFriendSend, "velstrom.transfer.friend", QtWarningMsg)

FileTransferService::FileTransferService(Deps deps, Options options)
    : m_deps(deps)
    , m_options(options)
{
}

FileTransferService::FileTransferService(Deps deps)
    : FileTransferService(deps, Options {})
{
}

QString FileTransferService::baseName(const QString &fileName)
{
    // lastIndexOf() gives -1 when nothing is found, so a plain name starts at 0 and is kept whole.
    // In "C:\docs/a.txt" the separators are at 2 and 7, which leaves "a.txt".
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    return fileName.mid(slash + 1);
}

QString FileTransferService::storagePathFor(const QString &senderUid, const QString &fileName)
{
    static const char digits[] = "0123456789abcdef";
    QString id;
    for (int i = 0; i < 32; ++i)
        id.append(QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]));
    // The three values go into one arg() call, so a "%1" inside a file name is not taken for a
    // placeholder.
    return QStringLiteral("friend-files/%1/%2_%3").arg(senderUid, id, baseName(fileName));
}

QCoro::Task<> FileTransferService::removeQuietly(QString objectPath)
{
    // Errors end here because sendToFriend() calls this inside its own try block, where a failed
    // cleanup would replace the real reason in the result.
    try {
        co_await m_deps.files->remove(objectPath);
    } catch (const std::exception &error) {
        qCDebug(lcFriendSend) << "could not remove" << objectPath << error.what();
    }
}

QCoro::Task<FileTransferResult> FileTransferService::sendToFriend(
    PickedUpload file, QString recipientUid, QString sessionCode, QString targetKind, TransferProgress *progressPtr)
{
    // The caller may destroy the progress object while this coroutine is suspended; the QPointer
    // then turns null, hence the check before each use.
    const QPointer<TransferProgress> progress(progressPtr);
    if (!m_deps.account->signedIn())
        co_return FileTransferResult::failure(TransferTexts::signInToSend);
    if (file.size <= 0)
        co_return FileTransferResult::failure(TransferTexts::fileEmpty);

    const std::optional<FileTransferResult> direct
        = co_await m_deps.peers->trySendToRemoteDesktop(file, recipientUid, sessionCode, progress.data());
    // A failed direct attempt goes on to the upload, unless the user cancelled it: then its result
    // is final.
    if (direct && (direct->ok || (progress && progress->cancelled())))
        co_return *direct;

    const QString name = baseName(file.name);
    const QString objectPath = storagePathFor(m_deps.account->uid(), name);
    try {
        {
            // Opened once in advance to get a readable error, since the function passed to the
            // upload can only return null. The inner block closes it before the upload.
            ProgressFileDevice probe(file.path, nullptr);
            if (!probe.open(QIODevice::ReadOnly))
                co_return FileTransferResult::failure(probe.errorString());
        }
        if (progress)
            progress->begin(file.size);
        const CustomMetadata metadata {
            {QStringLiteral("recipientUid"), recipientUid}, {QStringLiteral("filename"), name}};
        const QString source = file.path;
        // Each call opens a new device at the start of the file. Nothing here deletes a device
        // once returned, so it belongs to whoever called the function.
        std::function<QIODevice *()> open = [source, progress]() -> QIODevice * {
            auto *device = new ProgressFileDevice(source, progress.data());
            if (!device->open(QIODevice::ReadOnly)) {
                delete device;
                return nullptr;
            }
            return device;
        };
        co_await m_deps.files->uploadDevice(objectPath, open, QStringLiteral("application/octet-stream"), metadata);
        // A cancel can also come when the upload is already complete; the recipient has not been
        // told yet, so the object can go.
        if (progress && progress->cancelled()) {
            co_await removeQuietly(objectPath);
            co_return FileTransferResult::failure(TransferTexts::cancelled);
        }

        QJsonObject body {{QStringLiteral("recipient_uid"), recipientUid}, {QStringLiteral("filename"), name},
            {QStringLiteral("bytes"), file.size}, {QStringLiteral("storage_path"), objectPath},
            {QStringLiteral("target_kind"), targetKind}};
        if (!sessionCode.isEmpty())
            body.insert(QStringLiteral("session_code"), sessionCode);
        const FunctionResult answer
            = co_await m_deps.functions->post(QStringLiteral("sendFileNotification"), body, m_options.notifyTimeout);
        // After a transport error it is unknown whether the backend handled the request. The
        // object stays, as a notification may already point to it.
        if (!answer.transportError.isEmpty())
            co_return FileTransferResult::failure(answer.transportError);
        if (answer.ok())
            co_return FileTransferResult {true, TransferRouteKind::Relay, std::nullopt, std::nullopt};
        co_await removeQuietly(objectPath);
        const QJsonValue error = answer.body.value(QStringLiteral("error"));
        co_return FileTransferResult::failure(
            error.isUndefined() || error.isNull() ? TransferTexts::couldNotNotifyFriend : TransferJson::text(error));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancel may surface as an exception from the upload, so it is checked before the error
        // text is used.
        if (progress && progress->cancelled())
            co_return FileTransferResult::failure(TransferTexts::cancelled);
        co_return FileTransferResult::failure(TransferTexts::errorText(error));
    }
}

} // namespace velstrom
