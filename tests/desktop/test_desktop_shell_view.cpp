// The shell's view: every page built once and kept, a language change
// rebuilding them, the sidebar forms and the title bar's close.
#include "desktop/desktop_shell.h"
#include "desktop/desktop_sidebar_prefs.h"
#include "desktop/desktop_splash.h"
#include "desktop_rig.h"
#include "fixtures/quick_window_driver.h"
#include "ui/app_language.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML plugins have to be referenced like this, or the linker may drop them and
// the imports in kScene fail.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DesktopPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// load() finds the view by its objectName. The window size matters too: at 720 high the sidebar
// sections don't fit, which the scrolling test relies on. Reduced motion keeps animations from
// stretching the waits.
const char kScene[] = R"(
import QtQuick
import Velstrom.Ui
import Velstrom.Desktop
Window {
    width: 1280; height: 720; visible: true
    Binding { target: Theme; property: "reducedMotion"; value: true }
    DesktopShellView { objectName: "shellView"; anchors.fill: parent }
}
)";

// Puts a real QML window over the desktop rig. The shell gets no API or catalog here, so these
// tests need no agent server.
struct ViewRig : DesktopRig {
    DesktopSidebarPrefs sidebar {&prefs};
    DesktopSplash splash {&host, [] { return true; }};
    AppLanguage language {&locale};
    std::unique_ptr<DesktopShell> shell;
    QQmlEngine engine;
    // Declared after the engine and the shell, so the scene is destroyed while both still exist.
    std::unique_ptr<QQuickWindow> window;
    // Belongs to the window's object tree and is null until load() succeeds.
    QQuickItem *view = nullptr;

    ViewRig()
    {
        DesktopShell::Deps deps;
        deps.overlay = &overlay;
        deps.hud = &hud;
        deps.sidebar = &sidebar;
        deps.tray = tray.get();
        deps.channel = &channel;
        deps.splash = &splash;
        deps.locale = &locale;
        shell = std::make_unique<DesktopShell>(std::move(deps));
        shell->setAccount(QStringLiteral("alex"), QStringLiteral("alex@example.com"));
        // The instances are raw pointers into this rig and are set before load() creates the
        // scene. Each new rig replaces those of the one before.
        DesktopShell::setInstance(shell.get());
        AppLanguage::setInstance(&language);
        VelstromToast::setInstance(&toasts);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // Returns false if the scene can't be created, the view isn't found or the window isn't
    // exposed in time. Tests check it first, because the helpers below use window and view without
    // a null check.
    bool load()
    {
        window = createSceneWindow(engine, kScene);
        if (!window)
            return false;
        view = window->findChild<QQuickItem *>(QStringLiteral("shellView"));
        return view && QTest::qWaitForWindowExposed(window.get());
    }

    // Calls the view's QML function pageAt. Untyped QML functions take and return QVariant, so the
    // index has to be wrapped as one. If the call fails, result stays empty and the method returns
    // null.
    QObject *page(int index) const
    {
        QVariant result;
        QMetaObject::invokeMethod(view, "pageAt", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, index));
        return result.value<QObject *>();
    }

    // Searches by object name in the QObject tree and returns null when nothing matches. Items
    // created later, such as menu entries, must be looked up again.
    QQuickItem *item(const QString &name) const { return window->findChild<QQuickItem *>(name); }

    void click(QQuickItem *target) const { clickItem(window.get(), target); }
};

} // namespace

class DesktopShellViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void allPagesLiveAndALanguageChangeRebuildsThem()
    {
        ViewRig rig;
        QVERIFY(rig.load());
        QList<QObject *> first;
        for (int i = 0; i < 16; ++i) {
            QObject *page = rig.page(i);
            QVERIFY2(page, qPrintable(QStringLiteral("page %1 missing").arg(i)));
            first << page;
        }
        // A page keeps its state while another destination is shown.
        first.at(2)->setProperty("visits", 7);
        rig.shell->navigate(DesktopNavId::devices);
        QTest::qWait(20);
        rig.shell->navigate(DesktopNavId::games);
        QTest::qWait(20);
        QCOMPARE(rig.page(2), first.at(2));
        QCOMPARE(rig.page(2)->property("visits").toInt(), 7);
        // Index 2 is the games destination; its title uses the nav_library string.
        QCOMPARE(rig.page(2)->property("title").toString(), rig.locale.strings().tr(QStringLiteral("nav_library")));

        // Another language: every page is a new one, titled in that language.
        rig.locale.setLanguage(QStringLiteral("ar"));
        QTest::qWait(20);
        for (int i = 0; i < 16; ++i) {
            QObject *page = rig.page(i);
            QVERIFY(page);
            QVERIFY(page != first.at(i));
        }
        // The old page held 7. A rebuilt page starts without that mark and reads 0, which shows
        // that the state went away along with the page.
        QCOMPARE(rig.page(2)->property("visits").toInt(), 0);
        QCOMPARE(rig.page(2)->property("title").toString(),
            VelstromStrings::forLanguage(QStringLiteral("ar")).tr(QStringLiteral("nav_library")));
        // Only the selected page is shown.
        int shown = 0;
        // isVisible() also takes the parents into account, so a page inside a hidden container
        // isn't counted.
        for (int i = 0; i < 16; ++i)
            shown += qobject_cast<QQuickItem *>(rig.page(i))->isVisible() ? 1 : 0;
        QCOMPARE(shown, 1);
    }

    void sidebarFormsAndTheShowSidebarButton()
    {
        ViewRig rig;
        rig.prefs.setBool(DesktopSidebarPrefs::visibleKey, false);
        // This rig never calls the shell's start(), so the stored value has to be loaded by hand
        // before the scene is built.
        rig.sidebar.load();
        QVERIFY(rig.load());
        QQuickItem *sidebar = rig.item(QStringLiteral("sidebar"));
        QQuickItem *button = rig.item(QStringLiteral("showSidebarButton"));
        QCOMPARE(sidebar->width(), 0.0);
        QVERIFY(button->isVisible());

        rig.click(button);
        QVERIFY(rig.sidebar.visible());
        QCOMPARE(rig.prefs.boolean(DesktopSidebarPrefs::visibleKey), std::optional<bool>(true));
        // Retries because the width may settle only after the click is handled. The sidebar has
        // three widths: 0 hidden, 260 expanded and 64 collapsed.
        QTRY_COMPARE(sidebar->width(), 260.0);
        QVERIFY(!button->isVisible());

        rig.click(rig.item(QStringLiteral("collapseButton")));
        QVERIFY(rig.sidebar.collapsed());
        QTRY_COMPARE(sidebar->width(), 64.0);
    }

    void theAccountMenusProfileOpensTheProfileRoute()
    {
        ViewRig rig;
        QVERIFY(rig.load());
        // Moves away from home first, so the later check on games can tell an untouched selection
        // from one that was reset.
        rig.shell->navigate(DesktopNavId::games);
        rig.click(rig.item(QStringLiteral("accountHeader")));
        QQuickItem *entry = nullptr;
        // The entry may not exist until the menu opens, so each retry looks it up again, and the
        // null check comes before isVisible().
        QTRY_VERIFY((entry = rig.item(QStringLiteral("profileMenuItem"))) && entry->isVisible());
        rig.click(entry);
        QCOMPARE(rig.shell->route(), DesktopShell::profileRoute);
        QQuickItem *placeholder = nullptr;
        QTRY_VERIFY((placeholder = rig.item(QStringLiteral("profilePlaceholder"))) && placeholder->isVisible());
        QCOMPARE(placeholder->property("title").toString(), rig.locale.strings().tr(QStringLiteral("profile")));
        // Over the destinations, which stay where they were.
        QCOMPARE(rig.shell->selectedId(), DesktopNavId::games);

        rig.click(rig.item(QStringLiteral("closeRouteButton")));
        // An empty route means that no page lies over the destinations.
        QCOMPARE(rig.shell->route(), QString());
        QTRY_VERIFY(!rig.item(QStringLiteral("routeLayer"))->isVisible());
        // Any destination also leaves the route.
        rig.shell->openProfile();
        rig.shell->navigate(DesktopNavId::home);
        QCOMPARE(rig.shell->route(), QString());
    }

    void theSidebarShowsItScrollsAndKeepsTheSelectionInView()
    {
        ViewRig rig;
        QVERIFY(rig.load()); // 1280 x 720
        auto *sections = qobject_cast<QQuickItem *>(rig.item(QStringLiteral("sidebarSections")));
        QVERIFY(sections);
        // Makes sure the content really overflows; otherwise the scrolling checks below would pass
        // without any scrolling.
        QVERIFY(sections->property("contentHeight").toReal() > sections->height());
        QVERIFY(rig.item(QStringLiteral("sidebarScrollBar"))->isVisible());
        QVERIFY(rig.item(QStringLiteral("sidebarFadeBottom"))->isVisible());

        // A tile below the fold (as the tray's "overlay settings" selects it) scrolls into view.
        rig.shell->navigate(DesktopNavId::overlay);
        // Repeater tiles are visual children only: walk the item tree.
        QQuickItem *overlayTile = nullptr;
        QList<QQuickItem *> pending {sections};
        while (!pending.isEmpty()) {
            QQuickItem *tile = pending.takeFirst();
            pending += tile->childItems();
            // The selected tile is recognized by its properties. Requiring a valid compact
            // property skips items that lack one, and requiring it to be false skips the compact
            // form.
            if (tile->property("selected").toBool() && tile->property("compact").isValid()
                && !tile->property("compact").toBool())
                overlayTile = tile;
        }
        QVERIFY(overlayTile);
        QTest::qWait(50);
        // Maps the tile's corner into the coordinates of the visible area, so a y from 0 up to the
        // area's height minus the tile's means fully in view. The 0.5 allows for fractional
        // positions.
        const QPointF top = overlayTile->mapToItem(sections, QPointF(0, 0));
        QVERIFY2(top.y() >= 0 && top.y() + overlayTile->height() <= sections->height() + 0.5,
            qPrintable(QString::number(top.y())));
        QVERIFY(rig.item(QStringLiteral("sidebarFadeTop"))->isVisible());

        // Back up to home (below the assistant's tile).
        const qreal scrolled = sections->property("contentY").toReal();
        rig.shell->navigate(DesktopNavId::home);
        QTRY_VERIFY(sections->property("contentY").toReal() < scrolled);
        // Home needn't bring the list to the very top; up to 60 may stay scrolled off above it.
        QVERIFY(sections->property("contentY").toReal() <= 60);

        // The rail has no overlay tile of its own: the selection still shows.
        rig.shell->navigate(DesktopNavId::overlay);
        rig.sidebar.setCollapsed(true);
        QQuickItem *extra = rig.item(QStringLiteral("railSelectedTile"));
        QTRY_VERIFY(extra->isVisible());
        QVERIFY(extra->property("selected").toBool());
        // The extra tile is only for a selection the rail doesn't list. Home has its own tile
        // there, so the extra one goes away.
        rig.shell->navigate(DesktopNavId::home);
        QTRY_VERIFY(!extra->isVisible());
    }

    void titleBarCloseHidesToTheTray()
    {
        ViewRig rig;
        QVERIFY(rig.load());
        rig.click(rig.item(QStringLiteral("closeButton")));
        // Closing sends one hide request to the host and sets the tray flag, while the end-process
        // counter stays at 0.
        QCOMPARE(rig.host.count(QStringLiteral("hideToTrayNative")), 1);
        QVERIFY(rig.hud.trayOnly());
        QCOMPARE(rig.endedProcess, 0);
        // These buttons can still be clicked after the close, because the recording host only
        // flips a flag and the real test window stays open.
        rig.click(rig.item(QStringLiteral("minimizeButton")));
        rig.click(rig.item(QStringLiteral("maximizeButton")));
        QCOMPARE(rig.host.count(QStringLiteral("minimizeNative")), 1);
        QCOMPARE(rig.host.count(QStringLiteral("toggleMaximizeNative")), 1);
    }
};

QTEST_MAIN(DesktopShellViewTest)
#include "test_desktop_shell_view.moc"
