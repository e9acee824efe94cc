#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QJSEngine;
class QQuickWindow;

namespace velstrom {

// Collects the QML engine's garbage while the window rests. The engine
// otherwise collects when its heap fills up, wherever that falls: with every
// page alive one collection marks some 30,000 objects, about 8 ms, which in
// the middle of a keystroke or a page opening costs that frame. Collecting
// once the window has drawn nothing for a moment leaves the next burst of
// typing or clicking room to allocate.
class IdleGarbageCollector final : public QObject {
    Q_OBJECT
public:
    struct Timing {
        // No frame for this long: the window rests.
        std::chrono::milliseconds quiet {400};
        // At least this long between two collections of ours, so a window
        // that draws now and then (a clock, a poll) is not collected each time.
        std::chrono::milliseconds minimumGap {10'000};
    };

    // Watches `window`'s frames; both must outlive this object (make it a child of the window).
    IdleGarbageCollector(QQuickWindow *window, QJSEngine *engine, Timing timing, QObject *parent = nullptr);

private:
    void frameShown();
    void collectIfResting();

    QPointer<QJSEngine> m_engine;
    QTimer m_quiet;
    QTimer m_gap;
    bool m_drawnSinceCollection = false;
};

} // namespace velstrom
