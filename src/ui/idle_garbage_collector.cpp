#include "ui/idle_garbage_collector.h"

#include <QJSEngine>
#include <QQuickWindow>

namespace velstrom {

IdleGarbageCollector::IdleGarbageCollector(QQuickWindow *window, QJSEngine *engine, Timing timing, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(timing.quiet);
    m_gap.setSingleShot(true);
    m_gap.setInterval(timing.minimumGap);
    connect(&m_quiet, &QTimer::timeout, this, &IdleGarbageCollector::collectIfResting);
    connect(&m_gap, &QTimer::timeout, this, &IdleGarbageCollector::collectIfResting);
    // A threaded render loop swaps on its own thread: the signal comes here queued.
    connect(window, &QQuickWindow::frameSwapped, this, &IdleGarbageCollector::frameShown);
}

void IdleGarbageCollector::frameShown()
{
    m_drawnSinceCollection = true;
    m_quiet.start();
}

void IdleGarbageCollector::collectIfResting()
{
    // A window that has drawn nothing since the last collection has changed
    // next to nothing in its pages: no garbage worth the time.
    if (!m_engine || !m_drawnSinceCollection || m_quiet.isActive() || m_gap.isActive())
        return;
    m_drawnSinceCollection = false;
    m_engine->collectGarbage();
    m_gap.start();
}

} // namespace velstrom
