#pragma once

#include <QFile>
#include <QIODevice>
#include <QPointer>

namespace velstrom {

class TransferProgress;

// A file read as an upload body: it streams from disk, reports how far the
// network has read it, and fails the next read once the send is cancelled,
// which aborts the request.
class ProgressFileDevice final : public QIODevice {
    Q_OBJECT
public:
    ProgressFileDevice(const QString &path, TransferProgress *progress, QObject *parent = nullptr);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    QPointer<TransferProgress> m_progress;
    qint64 m_furthest = 0;
};

} // namespace velstrom
