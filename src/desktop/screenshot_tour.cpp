/*
 * Drives one QML window through the app's screens and saves a PNG of each state. run() builds the
 * window, then for each shot changes the scene, language, appearance, size or shell page, and
 * shoot() waits, grabs the window and records the path. settle() holds back shots whose pages are
 * still loading. The steps share the window, shell and locale, so each block sets the state it
 * depends on or puts back what it changed before the next one starts. The optional screens and
 * callbacks must be set before run() reaches them.
 */
#include "desktop/screenshot_tour.h"

#include "core/l10n/velstrom_locale.h"
#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_overlay_prefs.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_sidebar_prefs.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <QCoroTimer>

#include <chrono>
#include <stdexcept>

namespace velstrom {

namespace {

// The scene property shows one of four layers: boot, shell, onboarding or standalone; overShell
// adds a dialog above the shell. The C++ code sets these properties by name, and setProperty() on
// a misspelled name changes nothing on screen, so both sides must be renamed together. Reduced
// motion is switched on for the whole tour. A Loader with an empty source unloads its screen.
const char kScene[] = R"(
import QtQuick
import Velstrom.Ui
import Velstrom.Desktop
import Velstrom.Onboarding
Window {
    id: root
    property string scene: "shell"
    property bool dark: true
    property var flow: null
    property url standalone
    property url overShell
    width: 1280
    height: 720
    visible: true
    color: Theme.pageBackground
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Binding { target: Theme; property: "dark"; value: root.dark }
    Binding { target: Theme; property: "reducedMotion"; value: true }
    BootScreen { anchors.fill: parent; visible: root.scene === "boot" }
    DesktopShellView { objectName: "shellView"; anchors.fill: parent; visible: root.scene === "shell" }
    OnboardingFlowView { anchors.fill: parent; flow: root.flow; visible: root.scene === "onboarding" }
    Loader {
        anchors.fill: parent
        active: root.scene === "standalone"
        source: active ? root.standalone : ""
    }
    Loader {
        anchors.fill: parent
        z: 10
        active: root.scene === "shell" && root.overShell.toString().length > 0
        source: active ? root.overShell : ""
    }
}
)";

} // namespace

const QList<ScreenshotTour::Page> &ScreenshotTour::pages()
{
    // Columns are destination, route, variant and scroll; {} keeps the route empty when only a
    // variant is wanted. Rows must differ in name(), because it goes into the file name and a
    // duplicate would overwrite the earlier picture.
    static const QList<Page> table = {
        {DesktopNavId::home},
        {DesktopNavId::sessions},
        {DesktopNavId::games},
        {DesktopNavId::apps},
        {DesktopNavId::devices},
        {DesktopNavId::automation},
        {DesktopNavId::notes},
        {DesktopNavId::overlay},
        {DesktopNavId::aiAssistant},
        {DesktopNavId::friends},
        {DesktopNavId::friends, {}, QStringLiteral("person")},
        {DesktopNavId::home, DesktopShell::profileRoute},
        {DesktopNavId::sessions, DesktopShell::assistantRoute},
        {DesktopNavId::settings},
        {DesktopNavId::settings, {}, QStringLiteral("agent"), 0.35},
        {DesktopNavId::settings, {}, QStringLiteral("middle"), 0.5},
        {DesktopNavId::settings, {}, QStringLiteral("end"), 1.0},
        {DesktopNavId::settings, QStringLiteral("notifications")},
        {DesktopNavId::clipboard},
        {DesktopNavId::help},
        {DesktopNavId::feedback},
        {DesktopNavId::transfers},
        {DesktopNavId::transfers, {}, QStringLiteral("pc")},
        {DesktopNavId::transfers, {}, QStringLiteral("friend")},
        {DesktopNavId::transfers, {}, QStringLiteral("qr")},
        {DesktopNavId::transfers, {}, QStringLiteral("received")},
        {DesktopNavId::phone},
        {DesktopNavId::phone, {}, QStringLiteral("notifications")},
        {DesktopNavId::phone, {}, QStringLiteral("messages")},
        {DesktopNavId::phone, {}, QStringLiteral("screen")},
        {DesktopNavId::phone, {}, QStringLiteral("camera")},
        {DesktopNavId::phone, {}, QStringLiteral("sms")},
        {DesktopNavId::phone, {}, QStringLiteral("sms_thread")},
        {DesktopNavId::phone, {}, QStringLiteral("calls")},
        {DesktopNavId::phone, {}, QStringLiteral("photos")},
        {DesktopNavId::phone, {}, QStringLiteral("ipad")},
    };
    return table;
}

// The route replaces the destination in the name, and the variant is appended: settings with the
// route "notifications" is named "notifications", while friends with the variant "person" is the
// friends value plus "-person".
QString ScreenshotTour::Page::name() const
{
    const QString base = route.isEmpty() ? DesktopNav::item(destination).value : route;
    return variant.isEmpty() ? base : base + u'-' + variant;
}

const QList<QSize> &ScreenshotTour::sizes()
{
    // The main window's first size and its minimum.
    static const QList<QSize> list = {QSize(1280, 720), QSize(960, 600)};
    return list;
}

// Polls every 50 ms, for at most 100 waits (5000 / 50). Without a callback it returns at once, and
// running out of time is not an error: the shot is taken as the page stands.
QCoro::Task<> ScreenshotTour::settle()
{
    for (int waited = 0; m_settled && !m_settled() && waited < 5000; waited += 50)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}

ScreenshotTour::ScreenshotTour(QQmlEngine *engine, DesktopShell *shell, VelstromLocale *locale, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_shell(shell)
    , m_locale(locale)
{
}

// The window was created without a parent, so the tour owns it. It is still null if run() never
// built it.
ScreenshotTour::~ScreenshotTour()
{
    delete m_window;
}

// The name is taken by value because the coroutine suspends before using it, when a caller's
// temporary could be gone.
QCoro::Task<> ScreenshotTour::shoot(QString name)
{
    // Two frames: one for layout and images, one for the result.
    co_await QCoro::sleepFor(std::chrono::milliseconds(90));
    const QImage image = m_window->grabWindow();
    const QString path = QDir(m_directory).filePath(name + QStringLiteral(".png"));
    // A failed grab or save throws, which travels through the awaiting coroutines and ends the
    // tour; the path is recorded only after a successful save.
    if (image.isNull() || !image.save(path))
        throw std::runtime_error("could not write " + path.toStdString());
    m_written << path;
}

// Moves each visible "pageScroller" to a fraction of its scrollable range, not of its full height.
// With content 1000 high in a view of 600 the range is 400, so 0.35 sets contentY to 140. Content
// that fits gives a range of 0 or less and stays at the top.
void ScreenshotTour::scrollPage(double fraction)
{
    // Through the visual tree: pages live in loaders, which are not their QObject parents.
    QList<QQuickItem *> pending {m_window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        // Skipping a hidden item also skips its subtree, so scrollers on pages that are not shown
        // keep their position.
        if (!item->isVisible())
            continue;
        if (item->objectName() == QLatin1String("pageScroller")) {
            // The named item wraps the flickable; contentHeight and contentY belong to its
            // contentItem.
            if (auto *flickable = item->property("contentItem").value<QQuickItem *>()) {
                const double range = flickable->property("contentHeight").toDouble() - flickable->height();
                flickable->setProperty("contentY", range > 0 ? fraction * range : 0.0);
            }
        }
        pending << item->childItems();
    }
}

// Shoots the fixed scenes first, then the page table, the sidebar forms and the optional screens,
// and returns the paths in that order. The language found at the start is put back at the end.
QCoro::Task<QStringList> ScreenshotTour::run(QString directory)
{
    m_directory = directory;
    QDir().mkpath(directory);
    QQmlComponent component(m_engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/velstrom/screenshot_tour.qml")));
    QObject *root = component.create();
    m_window = qobject_cast<QQuickWindow *>(root);
    if (!m_window) {
        // The cast also fails when the root exists but is not a window, so that object has to be
        // deleted here; deleting null is harmless.
        delete root;
        throw std::runtime_error("the tour scene could not be built: " + component.errorString().toStdString());
    }
    QPointer<ScreenshotTour> guard(this);
    DesktopSidebarPrefs *sidebar = m_shell->sidebar();
    const QString language = m_locale->locale();

    // The splash window and the boot screen.
    m_window->setProperty("scene", QStringLiteral("boot"));
    m_window->resize(360, 440);
    co_await shoot(QStringLiteral("00_splash"));
    m_window->resize(1280, 720);
    co_await shoot(QStringLiteral("01_boot_screen"));

    // The onboarding pages, dark, in both languages.
    if (m_flow) {
        m_window->setProperty("flow", QVariant::fromValue(m_flow));
        m_window->setProperty("scene", QStringLiteral("onboarding"));
        for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
            m_locale->setLanguage(code);
            // Seven pages, 0 to 6, in two languages make 14 shots. The flow is known only as a
            // QObject, so goToPage is called by name through the meta-object system.
            for (int page = 0; page <= 6; ++page) {
                QMetaObject::invokeMethod(m_flow, "goToPage", Q_ARG(int, page));
                co_await shoot(QStringLiteral("onboarding_%1_%2").arg(page).arg(code));
            }
        }
        // Puts the flow back on its first page for whoever uses it next.
        QMetaObject::invokeMethod(m_flow, "goToPage", Q_ARG(int, 0));
    }

    // Every destination, dark, English, with the panel.
    m_window->setProperty("scene", QStringLiteral("shell"));
    m_locale->setLanguage(QStringLiteral("en"));
    sidebar->setVisible(true);
    sidebar->setCollapsed(false);
    co_await settle();
    for (const DesktopNavItem &item : DesktopNav::all()) {
        m_shell->navigate(item.destination);
        // The index is padded to two digits, so 3 becomes "page_03_" and the files sort in
        // navigation order.
        co_await shoot(QStringLiteral("page_%1_%2")
                           .arg(DesktopNav::index(item.destination), 2, 10, QLatin1Char('0'))
                           .arg(item.value));
    }

    // The real pages in both appearances, both languages and both window sizes.
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        // The language is the outermost loop because changing it is the costly step; appearance
        // and size change on pages already built.
        m_locale->setLanguage(code); // rebuilds every page
        co_await settle();
        for (const bool dark : {true, false}) {
            m_window->setProperty("dark", dark);
            for (const QSize &size : sizes()) {
                m_window->resize(size);
                for (const Page &page : pages()) {
                    m_shell->navigate(page.destination);
                    if (!page.route.isEmpty())
                        m_shell->openRoute(page.route);
                    // Runs after navigation and the route, so the callback finds the right page
                    // open, and before settle(), so loads it starts can still be waited for.
                    if (m_pageSetup)
                        m_pageSetup(page);
                    co_await settle();
                    // Comes after settle() because the content height is only meaningful once the
                    // page has its data. It also runs for 0, which brings a page scrolled by an
                    // earlier row back to the top.
                    scrollPage(page.scroll);
                    // Each row gives eight files: two languages, two appearances, two sizes. One
                    // is "notifications_dark_en_1280x720". The three strings go into one arg()
                    // call, so a percent sign inside one of them is not taken for a placeholder.
                    co_await shoot(QStringLiteral("%1_%2_%3_%4x%5")
                                       .arg(page.name(), dark ? QStringLiteral("dark") : QStringLiteral("light"), code)
                                       .arg(size.width())
                                       .arg(size.height()));
                    // Closes the route so that the next row starts from a bare destination.
                    if (!page.route.isEmpty())
                        m_shell->closeRoute();
                }
            }
        }
    }
    m_window->resize(sizes().first());
    m_window->setProperty("dark", true);

    // The shell in both appearances, three sidebar forms and both languages.
    m_shell->navigate(DesktopNavId::home);
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        m_locale->setLanguage(code);
        co_await settle();
        for (const bool dark : {true, false}) {
            m_window->setProperty("dark", dark);
            for (const QString &form : {QStringLiteral("panel"), QStringLiteral("rail"), QStringLiteral("hidden")}) {
                // The three forms come from two flags: panel is visible and not collapsed, rail is
                // visible and collapsed, hidden is not visible.
                sidebar->setVisible(form != u"hidden");
                sidebar->setCollapsed(form == u"rail");
                co_await shoot(QStringLiteral("shell_%1_%2_%3")
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), form, code));
            }
        }
    }

    // The sign-out confirmation and the profile route.
    m_locale->setLanguage(QStringLiteral("en"));
    co_await settle();
    m_window->setProperty("dark", true);
    sidebar->setVisible(true);
    sidebar->setCollapsed(false);
    m_shell->openProfile();
    co_await shoot(QStringLiteral("route_profile"));
    m_shell->closeRoute();
    // The sheet is found by object name; if the scene has none, this shot is left out and the tour
    // goes on.
    if (QObject *sheet = m_window->findChild<QObject *>(QStringLiteral("signOutSheet"))) {
        QMetaObject::invokeMethod(sheet, "open");
        co_await shoot(QStringLiteral("sign_out_sheet"));
        QMetaObject::invokeMethod(sheet, "close");
    }
    co_await shootOverlay();
    co_await shootStandalone();
    co_await shootOverShell();
    m_locale->setLanguage(language);
    co_return m_written;
}

// Shoots the registered screen in each state and language as name_state_language. An empty page
// URL means none was registered.
QCoro::Task<> ScreenshotTour::shootStandalone()
{
    if (m_standalone.page.isEmpty())
        co_return;
    // The URL is set before the scene changes, so the Loader already has its source when it
    // becomes active.
    m_window->setProperty("standalone", m_standalone.page);
    m_window->setProperty("scene", QStringLiteral("standalone"));
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        m_locale->setLanguage(code);
        for (const QString &state : std::as_const(m_standalone.states)) {
            if (m_standalone.setup)
                m_standalone.setup(state);
            co_await shoot(QStringLiteral("%1_%2_%3").arg(m_standalone.name, state, code));
        }
    }
    // Unloads the standalone screen, and shootOverShell() needs the shell scene for its Loader to
    // become active.
    m_window->setProperty("scene", QStringLiteral("shell"));
}

// Works like shootStandalone(), but the dialog is laid over the shell's home page, so settle() is
// awaited after each language change to let the page behind it load.
QCoro::Task<> ScreenshotTour::shootOverShell()
{
    if (m_overShell.page.isEmpty())
        co_return;
    m_shell->navigate(DesktopNavId::home);
    m_window->setProperty("overShell", m_overShell.page);
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        m_locale->setLanguage(code);
        co_await settle();
        for (const QString &state : std::as_const(m_overShell.states)) {
            if (m_overShell.setup)
                m_overShell.setup(state);
            co_await shoot(QStringLiteral("%1_%2_%3").arg(m_overShell.name, state, code));
        }
    }
    // An empty URL deactivates the Loader and takes the dialog off the shell.
    m_window->setProperty("overShell", QUrl());
}

QCoro::Task<> ScreenshotTour::shootOverlay()
{
    // The stats overlay: the card over home, its settings page and the gaming form, in both languages.
    if (m_shell->overlayCardUrl().isEmpty())
        co_return;
    DesktopOverlayPrefs *overlay = m_shell->overlay();
    DesktopHudController *hud = m_shell->hud();
    // Remembered so that the user's own overlay setting can be put back at the end.
    const bool wasOn = overlay->enabled();
    overlay->setEnabled(true);
    // The tour's agent runs a game, so switching the overlay on enters the
    // gaming form; the user showing the main window leaves it for the card over home.
    hud->setMainWindowOpen(true);
    hud->forceExit();
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        m_locale->setLanguage(code);
        m_shell->navigate(DesktopNavId::home);
        co_await shoot(QStringLiteral("overlay_card_home_%1").arg(code));
        m_shell->navigate(DesktopNavId::overlay);
        co_await shoot(QStringLiteral("overlay_settings_%1").arg(code));
        hud->showOverlayOverGame(true);
        // Gives the gaming form time to appear before the card's size is read for the resize.
        co_await QCoro::sleepFor(std::chrono::milliseconds(60));
        // The gaming form's window is as small as its card.
        if (const QQuickItem *card = m_window->findChild<QQuickItem *>(QStringLiteral("statsOverlayCard")))
            m_window->resize(card->size().toSize());
        co_await shoot(QStringLiteral("overlay_hud_%1").arg(code));
        m_window->resize(1280, 720);
        // Leaves the gaming form again, so the second language also starts with the card over
        // home.
        hud->setMainWindowOpen(true);
        hud->forceExit();
    }
    overlay->setEnabled(wasOn);
    m_shell->navigate(DesktopNavId::home);
}

} // namespace velstrom
