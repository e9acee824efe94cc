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

    // `target`: the largest size the picture is drawn at; the frame is decoded
    // at the smallest power-of-two reduction that still covers it (JPEG decodes
    // those directly, far cheaper than the whole frame). Empty: full size.
    void submit(QByteArray bytes, QSize target = {});
    // Forgets a waiting frame; one being decoded is still reported.
    void clearPending() { m_pending.reset(); }
    bool busy() const { return m_watcher.isRunning(); }
    int dropped() const { return m_dropped; }

    // The picture, or a null image for bytes that are no usable picture (not
    // an image, cut short, empty, or larger than the allowed size).
    static QImage decode(const QByteArray &bytes, QSize target = {}, QSize *fullSize = nullptr);
    // The reduced size `decode` picks for a frame of `full` drawn at most at `target`.
    static QSize reducedSize(QSize full, QSize target);

Q_SIGNALS:
    // The picture and the frame's own size (the picture may be reduced).
    void decoded(const QImage &image, QSize frameSize);
    void rejected();

private:
    struct Result {
        QImage image;
        QSize size;
    };
    void start(QByteArray bytes);
    void finished();

    QFutureWatcher<Result> m_watcher;
    std::optional<QByteArray> m_pending;
    QSize m_target;
    int m_dropped = 0;
};

} // namespace velstrom
