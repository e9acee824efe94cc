#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>

#include <optional>

namespace velstrom {

// Decodes frames on a worker thread, one at a time. A frame that arrives while
// another is decoded waits; a newer one replaces it (the older is dropped), so
// a slow decode lowers the frame rate instead of building a queue.
class PhoneFrameDecoder final : public QObject {
    Q_OBJECT
public:
    explicit PhoneFrameDecoder(QObject *parent = nullptr);
    ~PhoneFrameDecoder() override;

    void submit(QByteArray bytes);
    // Forgets a waiting frame; one being decoded is still reported.
    void clearPending() { m_pending.reset(); }
    bool busy() const { return m_watcher.isRunning(); }
    int dropped() const { return m_dropped; }

    // The picture, or a null image for bytes that are no usable picture (not
    // an image, cut short, empty, or larger than the allowed size).
    static QImage decode(const QByteArray &bytes);

Q_SIGNALS:
    void decoded(const QImage &image);
    void rejected();

private:
    void start(QByteArray bytes);
    void finished();

    QFutureWatcher<QImage> m_watcher;
    std::optional<QByteArray> m_pending;
    int m_dropped = 0;
};

} // namespace velstrom
