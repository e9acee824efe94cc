#include "ui/idle_garbage_collector.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace velstrom;

namespace {

// An object only the JavaScript heap holds: it goes when the engine collects.
QPointer<QObject> garbage(QQmlEngine &engine)
{
    auto *object = new QObject;
    engine.newQObject(object); // JavaScript owns it; the wrapper is dropped at once
    return object;
}

// Whether the engine collected `object`: a collection deletes it later.
bool collected(const QPointer<QObject> &object)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
}

} // namespace

class TestIdleGarbageCollector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void collectsOnceTheWindowRestsAndNotAgainWithinTheGap()
    {
        QQmlEngine engine;
        QQuickWindow window;
        IdleGarbageCollector collector(&window, &engine, {.quiet = 50ms, .minimumGap = 600ms});
        window.resize(80, 60);
        window.show();

        const QPointer<QObject> first = garbage(engine);
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        window.update();
        QVERIFY(frames.wait());
        QVERIFY(!collected(first)); // just drawn: not resting yet
        QTRY_VERIFY_WITH_TIMEOUT(collected(first), 2000);

        // Drawn again right after: within the gap nothing is collected, even at rest.
        const QPointer<QObject> second = garbage(engine);
        window.update();
        QVERIFY(frames.wait());
        QTest::qWait(200);
        QVERIFY(!collected(second));
        // The gap over, the resting window is collected.
        QTRY_VERIFY_WITH_TIMEOUT(collected(second), 2000);
    }

    void neverCollectsWhileTheWindowKeepsDrawingOrHasNotDrawn()
    {
        QQmlEngine engine;
        QQuickWindow window;
        IdleGarbageCollector collector(&window, &engine, {.quiet = 80ms, .minimumGap = 0ms});
        window.resize(80, 60);
        window.show();
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        window.update();
        QVERIFY(frames.wait());
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 1, 1000);
        QTest::qWait(200); // the first frame's collection is done

        // Nothing drawn since: nothing collected.
        const QPointer<QObject> resting = garbage(engine);
        QTest::qWait(300);
        QVERIFY(!collected(resting));

        // A frame every 20 ms never leaves the window quiet for 80 ms.
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 400) {
            window.update();
            QVERIFY(frames.wait());
            QTest::qWait(20);
        }
        QVERIFY(!collected(resting));
        QTRY_VERIFY_WITH_TIMEOUT(collected(resting), 2000);
    }
};

QTEST_MAIN(TestIdleGarbageCollector)
#include "test_idle_garbage_collector.moc"
