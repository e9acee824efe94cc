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

// A small window with its engine and collector; `draw()` waits for the next frame.
struct Scene {
    explicit Scene(IdleGarbageCollector::Timing timing)
        : collector(&window, &engine, timing)
    {
        window.resize(80, 60);
        window.show();
    }
    bool draw()
    {
        window.update();
        return frames.wait();
    }

    QQmlEngine engine;
    QQuickWindow window;
    IdleGarbageCollector collector;
    QSignalSpy frames {&window, &QQuickWindow::frameSwapped};
};

} // namespace

class TestIdleGarbageCollector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void collectsOnceTheWindowRestsAndNotAgainWithinTheGap()
    {
        Scene scene({.quiet = 50ms, .minimumGap = 1000ms});
        const QPointer<QObject> first = garbage(scene.engine);
        QVERIFY(scene.draw());
        QVERIFY(!collected(first)); // just drawn: not resting yet
        QTRY_VERIFY_WITH_TIMEOUT(collected(first), 2000);

        // Drawn again right after: within the gap nothing is collected, even at rest.
        const QPointer<QObject> second = garbage(scene.engine);
        QVERIFY(scene.draw());
        QTest::qWait(200);
        QVERIFY(!collected(second));
        // The gap over, the resting window is collected.
        QTRY_VERIFY_WITH_TIMEOUT(collected(second), 2000);
    }

    void neverCollectsWhileTheWindowKeepsDrawingOrHasNotDrawn()
    {
        Scene scene({.quiet = 150ms, .minimumGap = 0ms});
        QVERIFY(scene.draw());
        QTest::qWait(400); // the first frame's collection is done

        // Nothing drawn since: nothing collected.
        const QPointer<QObject> resting = garbage(scene.engine);
        QTest::qWait(400);
        QVERIFY(!collected(resting));

        // A frame every 20 ms never leaves the window quiet for 150 ms.
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 500) {
            QVERIFY(scene.draw());
            QTest::qWait(20);
        }
        QVERIFY(!collected(resting));
        QTRY_VERIFY_WITH_TIMEOUT(collected(resting), 2000);
    }
};

QTEST_MAIN(TestIdleGarbageCollector)
#include "test_idle_garbage_collector.moc"
