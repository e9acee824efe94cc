/*
 * Fetches one URL into a new file while hashing it, and ends either with a complete, checked file
 * or with an exception and no file. Handlers on the reply write and hash the chunks as they arrive
 * and note in a shared state why an exchange was stopped. The coroutine sleeps until the reply
 * finishes, then picks the failure to report, takes in the remaining bytes and compares length and
 * digest. Size limits apply during the transfer as well as after it.
 */
#include "updates/update_download.h"

#include "core/cancellation.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>

namespace velstrom {

namespace {

// Shared between the coroutine and the reply's handlers. The flags are set before abort() is
// called, because aborting emits finished and can wake the coroutine, which reads them.
struct DownloadState {
    qint64 received = 0;
    // Stays at -1 when the answer gives no Content-Length; the progress report and the early-end
    // check are then skipped.
    qint64 total = -1;
    bool timedOut = false;
    bool cancelled = false;
    QString failure; // set once we stopped the exchange ourselves
};

} // namespace

QCoro::Task<> downloadUpdateFile(QNetworkAccessManager *manager, UpdateDownloadRequest request,
    std::function<void(double)> onProgress, const Cancellation *cancel)
{
    // NewOnly refuses a path that already exists. This throw comes before the clean-up code, so a
    // file that was there before is left untouched.
    auto file = std::make_shared<QFile>(request.targetPath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw AppUpdateError(QStringLiteral("Cannot write the update to %1").arg(request.targetPath));
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto state = std::make_shared<DownloadState>();
    // With an announced size of 500 bytes, byte 501 ends the download; without one, maxBytes is
    // the cap.
    const qint64 limit = request.expectedSize.value_or(request.maxBytes);

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The reply is released through deleteLater because it may still be delivering a signal when
    // the coroutine ends.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        manager->get(networkRequest), [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *replyPtr = reply.get();

    // The first reason wins, so later trouble cannot hide the cause. The abort waits for the next
    // turn of the event loop, since stop is called from inside the reply's own signal handlers and
    // abort() emits signals itself. With the reply as context, the call is dropped if the reply is
    // gone by then.
    const auto stop = [replyPtr, state](const QString &why) {
        if (state->failure.isEmpty())
            state->failure = why;
        QTimer::singleShot(0, replyPtr, [replyPtr] {
            if (!replyPtr->isFinished())
                replyPtr->abort();
        });
    };

    QTimer headerTimer;
    headerTimer.setSingleShot(true);
    headerTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&headerTimer, &QTimer::timeout, replyPtr, [replyPtr, state] {
        state->timedOut = true;
        replyPtr->abort();
    });
    headerTimer.start(request.headerTimeout);

    // The headers have come, so the waiting limit ends here. A Content-Length above the limit
    // stops the exchange before the body is taken in.
    QObject::connect(replyPtr, &QNetworkReply::metaDataChanged, replyPtr, [&headerTimer, replyPtr, state, stop, limit] {
        headerTimer.stop();
        const int status = replyPtr->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            stop(QStringLiteral("Download failed (%1)").arg(status));
            return;
        }
        const QVariant length = replyPtr->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            state->total = length.toLongLong();
            if (state->total > limit)
                stop(QStringLiteral("The update is larger than announced (%1 bytes)").arg(state->total));
        }
    });
    QObject::connect(
        replyPtr, &QNetworkReply::readyRead, replyPtr, [replyPtr, state, stop, file, hash, limit, onProgress] {
            // More data can arrive between stop and its delayed abort; it must not reach the file
            // or the hash.
            if (!state->failure.isEmpty())
                return;
            const int status = replyPtr->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // The body of an error page is not part of the installer.
            if (status != 200)
                return;
            const QByteArray chunk = replyPtr->readAll();
            // Counted before writing, so a chunk that crosses the limit is not written at all.
            state->received += chunk.size();
            if (state->received > limit) {
                stop(QStringLiteral("The update is larger than announced"));
                return;
            }
            if (file->write(chunk) != chunk.size()) {
                stop(QStringLiteral("Cannot write the update: %1").arg(file->errorString()));
                return;
            }
            hash->addData(chunk);
            // The total must be above zero for the division: 256 of 1024 bytes reports 0.25.
            if (onProgress && state->total > 0)
                onProgress(std::min(1.0, double(state->received) / double(state->total)));
        });
    // The signal covers a cancel still to come, the test below one that had already fired before
    // the connection was made.
    if (cancel) {
        QObject::connect(cancel, &Cancellation::cancelledChanged, replyPtr, [replyPtr, state] {
            state->cancelled = true;
            replyPtr->abort();
        });
        if (cancel->cancelled()) {
            state->cancelled = true;
            QTimer::singleShot(0, replyPtr, [replyPtr] { replyPtr->abort(); });
        }
    }

    // A timeout of -1 sets no limit on the transfer as a whole; only the header timer bounds the
    // wait.
    if (!replyPtr->isFinished())
        co_await qCoro(replyPtr).waitForFinished(std::chrono::milliseconds(-1));
    headerTimer.stop();
    QObject::disconnect(replyPtr, nullptr, nullptr, nullptr);

    // The order matters: aborting also leaves an error on the reply, so our own reason, a cancel
    // and a timeout are looked at before the reply's error text.
    QString failure = state->failure;
    bool checkFailed = false;
    if (failure.isEmpty() && state->cancelled)
        failure = QStringLiteral("Download cancelled");
    if (failure.isEmpty() && state->timedOut)
        failure = QStringLiteral("No answer from the update server in time");
    if (failure.isEmpty() && replyPtr->error() != QNetworkReply::NoError)
        failure = QStringLiteral("Download failed: %1").arg(replyPtr->errorString());
    if (failure.isEmpty()) {
        const int status = replyPtr->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200)
            failure = QStringLiteral("Download failed (%1)").arg(status);
    }
    if (failure.isEmpty()) {
        // What arrived after the last readyRead.
        const QByteArray rest = replyPtr->readAll();
        state->received += rest.size();
        if (state->received > limit)
            failure = QStringLiteral("The update is larger than announced");
        else if (file->write(rest) != rest.size())
            failure = QStringLiteral("Cannot write the update: %1").arg(file->errorString());
        else
            hash->addData(rest);
    }
    // Fewer bytes than Content-Length promised counts as a transfer problem, so it keeps the
    // Download kind.
    if (failure.isEmpty() && state->total >= 0 && state->received != state->total)
        failure = QStringLiteral("The download stopped before the end");
    // From here the transfer itself was complete, and a mismatch with the announced values is
    // thrown as the Verification kind.
    if (failure.isEmpty() && request.expectedSize && state->received != *request.expectedSize) {
        checkFailed = true;
        failure = QStringLiteral("The update is %1 bytes, not the %2 announced")
                      .arg(state->received)
                      .arg(*request.expectedSize);
    }
    // toHex() gives lower-case digits, so an upper-case expected digest would not match.
    if (failure.isEmpty() && !request.expectedSha256.isEmpty() && hash->result().toHex() != request.expectedSha256) {
        checkFailed = true;
        failure = QStringLiteral("The update's SHA-256 does not match the manifest");
    }
    // Buffered bytes may reach the disk only now, so a full disk can show up here after each write
    // has succeeded.
    if (failure.isEmpty() && !file->flush())
        failure = QStringLiteral("Cannot write the update: %1").arg(file->errorString());
    file->close();
    if (!failure.isEmpty()) {
        // Nothing half-downloaded or unchecked stays behind.
        file->remove();
        throw AppUpdateError(
            failure, checkFailed ? AppUpdateError::Kind::Verification : AppUpdateError::Kind::Download);
    }
    co_return;
}

} // namespace velstrom
