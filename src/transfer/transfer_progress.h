#pragma once

#include "core/cancellation.h"

namespace velstrom {

// The progress of one send, for a screen to bind to: bytes handed to the
// network of the total, and a cancel that stops the send where it is.
class TransferProgress final : public Cancellation {
    Q_OBJECT
    Q_PROPERTY(qint64 bytesSent READ bytesSent NOTIFY progressChanged)
    Q_PROPERTY(qint64 bytesTotal READ bytesTotal NOTIFY progressChanged)
public:
    explicit TransferProgress(QObject *parent = nullptr);

    qint64 bytesSent() const { return m_sent; }
    qint64 bytesTotal() const { return m_total; }

    // A new attempt (another route) starts from zero.
    void begin(qint64 total);
    void advance(qint64 sent);

Q_SIGNALS:
    void progressChanged();

private:
    qint64 m_sent = 0;
    qint64 m_total = 0;
};

} // namespace velstrom
