// The gaming form in the real window: when it comes and goes with the main
// window open, hidden or in the tray, what the window looks like meanwhile,
// and that it never shows an empty frame.
#include "overlay_rig.h"

#include <QScreen>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OverlayPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

enum class Start { Open, Hidden, Tray };

void bringTo(OverlayRig &rig, Start start)
{
    switch (start) {
    case Start::Open:
        rig.tray->showMainWindow();
        break;
    case Start::Hidden: // minimised away, not sent to the tray
        rig.hud.markMainWindowHidden();
        rig.window->hide();
        break;
    case Start::Tray:
        rig.tray->hideToTray();
        break;
    }
}

// A game starts: the shell's trigger.
void gameStarts(OverlayRig &rig)
{
    rig.hud.showOverlayOverGame(rig.overlay.enabled());
    rig.hud.sync(true, rig.overlay.enabled());
}

bool isHudWindow(const QWindow *window)
{
    return window->flags().testFlags(HudWindow::hudFlags);
}

} // namespace

class OverlayHudTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gameStartShowsTheCardAloneAboveAndWithoutFocus()
    {
        OverlayRig rig;
        rig.overlay.setEnabled(true);
        QVERIFY(rig.load());
        const QRect normal = rig.window->geometry();
        gameStarts(rig);
        QVERIFY(rig.shell->hudOnly());
        QTRY_VERIFY(rig.hudWindow->applied());
        QQuickItem *card = rig.cardItem();
        QVERIFY(card);
        QVERIFY(rig.cardPart(QStringLiteral("overlayClose"))->isVisible());
        // The window is the card: nothing empty around it, above, no focus.
        QCOMPARE(rig.window->size(), card->size().toSize());
        QVERIFY(isHudWindow(rig.window.get()));
        QVERIFY(rig.window->isVisible());
        QCOMPARE(rig.window->color().alpha(), 0);
        // Nothing of the shell around it.
        QVERIFY(!rig.item(QStringLiteral("sidebar"))->isVisible());
        const QRect screen = rig.window->screen()->availableGeometry();
        QVERIFY(screen.contains(rig.window->geometry()));

        // The game ends: the card stays (the main window is still closed).
        rig.hud.sync(false, true);
        QVERIFY(rig.hudWindow->applied());

        // The main window from the tray: the shell as it was.
        rig.tray->showMainWindow();
        QVERIFY(!rig.shell->hudOnly());
        QVERIFY(!rig.hudWindow->applied());
        QTRY_VERIFY(!rig.cardItem() || !rig.cardItem()->property("hudForm").toBool());
        QCOMPARE(rig.window->geometry(), normal);
        QVERIFY(!isHudWindow(rig.window.get()));
        QVERIFY(rig.window->isVisible());
        QVERIFY(rig.window->color().alpha() == 255);
    }

    void enterAndLeaveWithTheWindowOpenHiddenOrInTheTray_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("viaTray"); // the tray's overlay toggle instead of a game start
        QTest::addColumn<bool>("hudExpected");
        QTest::newRow("open, game starts") << int(Start::Open) << false << true;
        QTest::newRow("hidden, game starts") << int(Start::Hidden) << false << true;
        // A game start clears the tray state: the user plays, the card shows.
        QTest::newRow("tray, game starts") << int(Start::Tray) << false << true;
        QTest::newRow("open, tray toggle: the shell with the card") << int(Start::Open) << true << false;
        QTest::newRow("hidden, tray toggle: the card alone") << int(Start::Hidden) << true << true;
        QTest::newRow("tray, tray toggle: stays in the tray") << int(Start::Tray) << true << false;
    }

    void enterAndLeaveWithTheWindowOpenHiddenOrInTheTray()
    {
        QFETCH(int, start);
        QFETCH(bool, viaTray);
        QFETCH(bool, hudExpected);
        OverlayRig rig;
        QVERIFY(rig.load());
        bringTo(rig, Start(start));
        const bool visibleBefore = rig.window->isVisible();
        if (viaTray) {
            rig.tray->toggleOverlay();
        } else {
            rig.overlay.setEnabled(true);
            gameStarts(rig);
        }
        if (hudExpected) {
            QTRY_VERIFY(rig.hudWindow->applied());
            QVERIFY(rig.window->isVisible());
            QVERIFY(isHudWindow(rig.window.get()));
        } else {
            QTest::qWait(50);
            QVERIFY(!rig.hudWindow->applied());
            QVERIFY(!isHudWindow(rig.window.get()));
            QCOMPARE(rig.window->isVisible(), Start(start) == Start::Open ? true : visibleBefore);
            // Never an empty frame: what shows is the shell.
            QVERIFY(!rig.shell->hudOnly());
            return;
        }

        // Leaving by each way the user has.
        rig.tray->hideToTray();
        QVERIFY(!rig.hudWindow->applied());
        QVERIFY(!rig.window->isVisible());
        QVERIFY(!isHudWindow(rig.window.get()));
        // Later game starts bring it back.
        gameStarts(rig);
        QTRY_VERIFY(rig.hudWindow->applied());
        QVERIFY(rig.window->isVisible());
        // Off from the tray: the main window returns.
        rig.tray->toggleOverlay();
        QVERIFY(!rig.hudWindow->applied());
        QVERIFY(rig.window->isVisible());
        QVERIFY(!rig.shell->hudOnly());
        QVERIFY(rig.hud.mainWindowOpen());
    }

    void closeMarkSendsToTheTray()
    {
        OverlayRig rig;
        rig.overlay.setEnabled(true);
        QVERIFY(rig.load());
        gameStarts(rig);
        QTRY_VERIFY(rig.hudWindow->applied());
        QQuickItem *close = rig.cardPart(QStringLiteral("overlayClose"));
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        clickItem(rig.window.get(), close);
        QTRY_VERIFY(rig.hud.trayOnly());
        QVERIFY(!rig.hud.gamingHud());
        QVERIFY(!rig.window->isVisible());
        QVERIFY(!isHudWindow(rig.window.get()));
    }

    void hudDragMovesTheWindowWithinTheScreenUnlessLocked()
    {
        OverlayRig rig;
        rig.overlay.setEnabled(true);
        QVERIFY(rig.load());
        gameStarts(rig);
        QTRY_VERIFY(rig.hudWindow->applied());
        const QRect screen = rig.window->screen()->availableGeometry();
        const QPoint start = rig.window->position();
        rig.card->moveHudBy(QPointF(40, 30));
        QCOMPARE(rig.window->position(), start + QPoint(40, 30));
        rig.card->moveHudBy(QPointF(-1e6, 1e6));
        QCOMPARE(rig.window->position(), QPoint(screen.left(), screen.bottom() + 1 - rig.window->height()));
        rig.card->moveHudBy(QPointF(std::nan(""), 5));
        QCOMPARE(rig.window->position(), QPoint(screen.left(), screen.bottom() + 1 - rig.window->height()));
        rig.overlay.setLocked(true);
        rig.card->moveHudBy(QPointF(50, -50));
        QCOMPARE(rig.window->position(), QPoint(screen.left(), screen.bottom() + 1 - rig.window->height()));

        // Left and entered again during the run: where the user left it.
        const QPoint kept = rig.window->position();
        rig.tray->showMainWindow();
        gameStarts(rig);
        QTRY_VERIFY(rig.hudWindow->applied());
        QCOMPARE(rig.window->position(), kept);
    }

    void withoutTheCardTheWindowKeepsItsForm()
    {
        // Signed out, say: the shell is not on screen, so the card never reports.
        OverlayRig rig;
        rig.overlay.setEnabled(true);
        rig.shell->start();
        rig.window = createSceneWindow(rig.engine, R"(
import QtQuick
Window { width: 1280; height: 720; visible: true; Rectangle { anchors.fill: parent; color: "grey" } }
)");
        QVERIFY(rig.window);
        rig.host.attachWindow(rig.window.get());
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        gameStarts(rig);
        QVERIFY(rig.hud.gamingHud());
        QTest::qWait(50);
        QVERIFY(!rig.hudWindow->applied());
        QCOMPARE(rig.window->size(), QSize(1280, 720));
        QVERIFY(!isHudWindow(rig.window.get()));
    }
};

QTEST_MAIN(OverlayHudTest)
#include "test_overlay_hud.moc"
