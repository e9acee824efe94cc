#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace velstrom {

class Cancellation;

// An update that could not be fetched, checked or started. The message is
// the technical detail the dialog's error banner shows.
class AppUpdateError : public std::runtime_error {
public:
    // What went wrong: the transfer, a check of the file, or its start.
    enum class Kind { Download, Verification, Start };

    explicit AppUpdateError(const QString &message, Kind kind = Kind::Download)
        : std::runtime_error(message.toStdString())
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct UpdateDownloadRequest {
    QUrl url;
    QString targetPath;
    std::optional<qint64> expectedSize;
    QByteArray expectedSha256; // lower-case hex; empty: not announced
    // Bounds the wait for the answer's headers, not the body.
    std::chrono::milliseconds headerTimeout {600'000};
    // Used when the manifest announces no size.
    qint64 maxBytes = 1024LL * 1024 * 1024;
};

// Streams an installer to a file chunk by chunk (never whole in memory) and
// checks its length and digest. Any failure removes the file and throws
// AppUpdateError; a fired `cancel` aborts the exchange at once.
QCoro::Task<> downloadUpdateFile(QNetworkAccessManager *manager, UpdateDownloadRequest request,
    std::function<void(double)> onProgress, const Cancellation *cancel);

} // namespace velstrom
