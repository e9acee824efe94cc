// The stats card as the user meets it in the window: floating over the shell,
// dragged within the window, locked, alone in the gaming form, and the
// settings page.
#include "overlay_rig.h"

#include <QColor>
#include <QSignalSpy>

#include <QtQml/qqmlextensionplugin.h>
#include <cmath>

// Drives the stats card through real mouse and window events and checks what shows on screen
// against the overlay model and the stored prefs. Each test builds its own OverlayRig, sets the
// model or prefs, calls load() and waits with QTRY_ for the card, because it is looked up in the
// live scene and can be absent. Control runs both ways: setters on rig.overlay must move or
// restyle the card, and drags or clicks must end up in rig.overlay and rig.prefs. The plugins are
// imported by name because a statically linked QML module is registered only when something refers
// to it.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OverlayPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Scene coordinates, because QTest's mouse functions take points in the window; an item's own
// position is relative to its parent.
QPointF centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// A press, moves in small steps and a release, as a hand drags.
void drag(QQuickWindow *window, QPointF from, QPointF by)
{
    // Every point is rounded to whole pixels. A drag along one axis keeps the same fraction on the
    // other, so rounding adds no sideways movement.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    // With by = (80, 0) the moves land at 10, 20 and so on up to 80, so the last move is already
    // at the point of release.
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, (from + by * (double(i) / steps)).toPoint(), 5);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, (from + by).toPoint());
}

// Relative to the card's parent, like the position the model stores, so the two can be compared
// directly. The card must exist, so callers wait for it first.
QPointF cardPos(const OverlayRig &rig)
{
    return rig.cardItem()->position();
}

} // namespace

class OverlayViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void floatingCardFollowsTheSetting()
    {
        OverlayRig rig;
        QVERIFY(rig.load());
        // Disabled means that no card item is found at all, not merely a hidden one.
        QVERIFY(!rig.cardItem());
        rig.overlay.setEnabled(true);
        QTRY_VERIFY(rig.cardItem());
        QVERIFY(rig.cardItem()->isVisible());
        QCOMPARE(cardPos(rig), QPointF(16, 16));
        QVERIFY(rig.cardItem()->width() <= 280);
        // Over the content, below the title bar.
        QCOMPARE(rig.cardItem()->mapToScene(QPointF(0, 0)).y(), 40.0 + 16);
        QVERIFY(rig.cardPart(QStringLiteral("overlayTitle")));
        QCOMPARE(rig.cardPart(QStringLiteral("overlayTitle"))->property("text").toString(), u"Velstrom HUD"_qs);
        QCOMPARE(rig.cardPart(QStringLiteral("overlayCpu"))->property("text").toString(), u"CPU 0%  --"_qs);
        // The close button is part of the floating card too, but stays hidden there.
        QVERIFY(!rig.cardPart(QStringLiteral("overlayClose"))->isVisible());
        rig.overlay.setEnabled(false);
        QTRY_VERIFY(!rig.cardItem());
    }

    void dragClampsAtEachEdge_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::newRow("left") << u"left"_qs;
        QTest::newRow("top") << u"top"_qs;
        QTest::newRow("right") << u"right"_qs;
        QTest::newRow("bottom") << u"bottom"_qs;
    }

    void dragClampsAtEachEdge()
    {
        QFETCH(QString, edge);
        OverlayRig rig;
        rig.overlay.setEnabled(true);
        // Far enough from the edges that only the dragged axis can be clamped; the other must keep
        // its 400 or 300.
        rig.overlay.setPosition(QPointF(400, 300));
        QVERIFY(rig.load());
        QTRY_VERIFY(rig.cardItem());
        const QQuickItem *card = rig.cardItem();
        const QQuickItem *layer = rig.layer();
        // The pointer to the window's edge: the card would pass it.
        const QPointF from = centreOf(card);
        const QSizeF window = rig.window->size();
        // The pointer stops one pixel inside the window while holding the card's middle. For
        // "left" it ends at x = 1, which would put the card's left edge at 1 minus half its width,
        // below zero, so the clamp must give 0.
        const QPointF by = edge == u"left" ? QPointF(1 - from.x(), 0)
            : edge == u"top"               ? QPointF(0, 1 - from.y())
            : edge == u"right"             ? QPointF(window.width() - 1 - from.x(), 0)
                                           : QPointF(0, window.height() - 1 - from.y());
        drag(rig.window.get(), from, by);
        const QPointF at = cardPos(rig);
        // The position is the card's top left corner, so the largest allowed value is the layer's
        // size less the card's own.
        const double maxX = layer->width() - card->width();
        const double maxY = layer->height() - card->height();
        if (edge == u"left")
            QCOMPARE(at, QPointF(0, 300));
        else if (edge == u"top")
            QCOMPARE(at, QPointF(400, 0));
        else if (edge == u"right")
            QCOMPARE(at, QPointF(maxX, 300));
        else
            QCOMPARE(at, QPointF(400, maxY));
        // Stored at once, as shown.
        QCOMPARE(rig.overlay.position(), at);
        // A clamped coordinate is never negative, so the fallback of -1 makes a missing key fail
        // the comparison.
        QCOMPARE(rig.prefs.real(DesktopOverlayPrefs::xKey).value_or(-1), at.x());
        QCOMPARE(rig.prefs.real(DesktopOverlayPrefs::yKey).value_or(-1), at.y());
    }

    void aSmallerWindowKeepsTheCardInsideAndDragsClampToTheNewEdge()
    {
        OverlayRig rig;
        rig.overlay.setEnabled(true);
        rig.overlay.setPosition(QPointF(1000, 500));
        QVERIFY(rig.load());
        QTRY_VERIFY(rig.cardItem());
        QCOMPARE(cardPos(rig), QPointF(1000, 500));

        rig.window->resize(960, 600);
        // The resize reaches the scene through events, so wait for the layer before relying on its
        // new size.
        QTRY_COMPARE(rig.layer()->width(), 960.0);
        const QQuickItem *card = rig.cardItem();
        // The 40 is the title bar above the layer: a window 600 high leaves 560 for the card to
        // move in.
        const QPointF inside(960 - card->width(), 600 - 40 - card->height());
        QTRY_COMPARE(cardPos(rig), inside);
        // Only what is shown moves: back to the full size, it is where it was.
        QCOMPARE(rig.overlay.position(), QPointF(1000, 500));
        rig.window->resize(1280, 720);
        QTRY_COMPARE(cardPos(rig), QPointF(1000, 500));

        rig.window->resize(960, 600);
        QTRY_COMPARE(cardPos(rig), inside);
        drag(rig.window.get(), centreOf(card), QPointF(959, 599) - centreOf(card));
        QCOMPARE(cardPos(rig), inside);
        // Unlike the resize, a drag does store the place shown, so the old (1000, 500) is now
        // given up.
        QCOMPARE(rig.overlay.position(), inside);
        // Moving away from the corner must shift the card by the full 30 and 20, with nothing lost
        // to the earlier push against the edge.
        drag(rig.window.get(), centreOf(card), QPointF(-30, -20));
        QCOMPARE(cardPos(rig), inside - QPointF(30, 20));
    }

    void badStoredPlacesStillShowTheCard_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("far off") << 1e9 << -1e9;
        QTest::newRow("not a number") << std::nan("") << std::nan("");
        QTest::newRow("beyond the window") << 1999.0 << 1999.0;
    }

    void badStoredPlacesStillShowTheCard()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        OverlayRig rig;
        // Written straight to the prefs and not through the overlay's setters, so the bad values
        // arrive as stored ones.
        rig.prefs.setBool(DesktopOverlayPrefs::enabledKey, true);
        rig.prefs.setReal(DesktopOverlayPrefs::xKey, x);
        rig.prefs.setReal(DesktopOverlayPrefs::yKey, y);
        rig.prefs.setReal(DesktopOverlayPrefs::opacityKey, std::nan(""));
        QVERIFY(rig.load());
        QTRY_VERIFY(rig.cardItem());
        const QQuickItem *card = rig.cardItem();
        const QRectF area(QPointF(0, 0), rig.layer()->size());
        // QRectF::contains accepts touching edges, so a card clamped flush to a side passes.
        QVERIFY2(area.contains(QRectF(card->position(), card->size())),
            qPrintable(QStringLiteral("card at %1,%2").arg(card->x()).arg(card->y())));
        // An opacity that is not a number gives way to the default of 0.85.
        QCOMPARE(rig.overlay.opacity(), 0.85);
    }

    void lockedCardLetsClicksThrough()
    {
        OverlayRig rig;
        rig.overlay.setEnabled(true);
        QVERIFY(rig.load());
        QTRY_VERIFY(rig.cardItem());
        // The card over the sidebar's collapse button.
        QQuickItem *collapse = rig.item(QStringLiteral("collapseButton"));
        QVERIFY(collapse);
        // Mapped into the layer because setPosition() works in its coordinates; the clicks below
        // map the same point back to the scene.
        const QPointF target = collapse->mapToItem(rig.layer(), QPointF(collapse->width() / 2, collapse->height() / 2));
        rig.overlay.setPosition(target - QPointF(rig.cardItem()->width() / 2, rig.cardItem()->height() / 2));
        // Clamping may shift the card from the place asked for, so the test needs only that it
        // still covers the button's centre.
        QTRY_VERIFY(QRectF(cardPos(rig), rig.cardItem()->size()).contains(target));

        // Unlocked, the card takes the click.
        QTest::mouseClick(rig.window.get(), Qt::LeftButton, Qt::NoModifier, rig.layer()->mapToScene(target).toPoint());
        QVERIFY(!rig.sidebar.collapsed());
        // Locked, it reaches the button, and the card cannot be dragged.
        rig.overlay.setLocked(true);
        const QPointF before = cardPos(rig);
        drag(rig.window.get(), centreOf(rig.cardItem()), QPointF(200, 100));
        QCOMPARE(cardPos(rig), before);
        QTest::mouseClick(rig.window.get(), Qt::LeftButton, Qt::NoModifier, rig.layer()->mapToScene(target).toPoint());
        QTRY_VERIFY(rig.sidebar.collapsed());
    }

    void opacityFollowsTheSetting()
    {
        OverlayRig rig;
        rig.overlay.setEnabled(true);
        QVERIFY(rig.load());
        QTRY_VERIFY(rig.cardItem());
        rig.overlay.setOpacity(0.4);
        // Read from the card's colour and not from the item's opacity. QColor keeps alpha in 16
        // bits, and 0.4 of 65535 is exactly 26214, so 0.4 comes back unchanged.
        QTRY_COMPARE(qvariant_cast<QColor>(rig.cardItem()->property("color")).alphaF(), 0.4f);
    }

    void settingsPageSwitchesSliderAndToasts()
    {
        OverlayRig rig;
        QVERIFY(rig.load());
        rig.shell->navigate(DesktopNavId::overlay);
        QQuickItem *enable = nullptr;
        // The lookup is repeated on each poll, since the page may not be there right after
        // navigate(); the assignment keeps the pointer that finally passed.
        QTRY_VERIFY((enable = rig.pageItem(DesktopNavId::overlay, QStringLiteral("overlayEnabledSwitch")))
            && enable->isVisible());
        QQuickItem *slider = rig.pageItem(DesktopNavId::overlay, QStringLiteral("opacitySlider"));
        QQuickItem *lock = rig.pageItem(DesktopNavId::overlay, QStringLiteral("overlayLockSwitch"));
        // The slider and the lock act on a card that is off, so they stay disabled until the
        // overlay is enabled.
        QVERIFY(!slider->isEnabled());
        QVERIFY(!lock->isEnabled());
        QVERIFY(!rig.pageItem(DesktopNavId::overlay, QStringLiteral("overlayNotificationSwitch"))->isVisible());

        clickItem(rig.window.get(), enable);
        QVERIFY(rig.overlay.enabled());
        QCOMPARE(rig.toasts.message(), u"Stats overlay on"_qs);
        QTRY_VERIFY(rig.cardItem());
        QVERIFY(slider->isEnabled());

        // The slider's ends: 20% and 100%.
        const QPointF left = slider->mapToScene(QPointF(1, slider->height() / 2));
        // One pixel in from each end, so that the click still hits the slider; the value must
        // nevertheless be exactly the end of the range.
        const QPointF right = slider->mapToScene(QPointF(slider->width() - 1, slider->height() / 2));
        QTest::mouseClick(rig.window.get(), Qt::LeftButton, Qt::NoModifier, left.toPoint());
        QCOMPARE(rig.overlay.opacity(), 0.2);
        QCOMPARE(rig.pageItem(DesktopNavId::overlay, QStringLiteral("opacityValue"))->property("text").toString(),
            u"20%"_qs);
        QTest::mouseClick(rig.window.get(), Qt::LeftButton, Qt::NoModifier, right.toPoint());
        QCOMPARE(rig.overlay.opacity(), 1.0);
        QCOMPARE(rig.pageItem(DesktopNavId::overlay, QStringLiteral("opacityValue"))->property("text").toString(),
            u"100%"_qs);

        clickItem(rig.window.get(), lock);
        QVERIFY(rig.overlay.locked());
        QTRY_COMPARE(rig.toasts.message(), u"Overlay lock on"_qs);
        // Compared as an optional, so a key that was never written fails just as a stored false
        // would.
        QCOMPARE(rig.prefs.boolean(DesktopOverlayPrefs::lockedKey), std::optional<bool>(true));

        // Turned off from the tray, the page follows.
        rig.tray->toggleOverlay();
        // The switch was clicked earlier, yet it must still follow the model and not hold on to
        // its own checked state.
        QVERIFY(!enable->property("checked").toBool());
        QVERIFY(!slider->isEnabled());
    }
};

// The class with Q_OBJECT lives in a .cpp, so its moc output has to be included below or its meta
// object would be missing at link time.
QTEST_MAIN(OverlayViewTest)
#include "test_overlay_view.moc"
