#pragma once

#include <QObject>

namespace velstrom {

// The progress of one send, for a screen to bind to: bytes handed to the
// network of the total, and a cancel that stops the send where it is.
class TransferProgress final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 bytesSent READ bytesSent NOTIFY progressChanged)
    Q_PROPERTY(qint64 bytesTotal READ bytesTotal NOTIFY progressChanged)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY cancelledChanged)
public:
    explicit TransferProgress(QObject *parent = nullptr);

    qint64 bytesSent() const { return m_sent; }
    qint64 bytesTotal() const { return m_total; }
    bool cancelled() const { return m_cancelled; }

    // A new attempt (another route) starts from zero.
    void begin(qint64 total);
    void advance(qint64 sent);

    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void progressChanged();
    void cancelledChanged();

private:
    qint64 m_sent = 0;
    qint64 m_total = 0;
    bool m_cancelled = false;
};

} // namespace velstrom
