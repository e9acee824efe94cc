// The overlay's rules without a window: card texts from bad and good stats,
// placement clamps, the stored settings, the settings panel's confirmations
// and the global shortcut's fallbacks.
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "desktop/desktop_hud_controller.h"
#include "desktop/desktop_overlay_prefs.h"
#include "desktop/overlay/global_shortcut.h"
#include "desktop/overlay/overlay_placement.h"
#include "desktop/overlay/overlay_settings_model.h"
#include "desktop/overlay/overlay_stats_text.h"
#include "desktop/overlay/phone_notification_feed.h"
#include "desktop/overlay/stats_overlay_model.h"
#include "fixtures/test_support.h"
#include "ui/velstrom_toast.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Values that pass as doubles but cannot be drawn or clamped sensibly; the tests feed them in as
// stats, positions and opacities.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinite = std::numeric_limits<double>::infinity();

// A backend of our own shortcut interface that answers as told.
class ScriptedShortcut final : public GlobalShortcut {
public:
    // The flag fixes the answer for the object's whole life: registered when true, unavailable
    // when false.
    ScriptedShortcut(QString name, bool works)
        : m_name(std::move(name))
        , m_works(works)
    {
    }
    // Answers from inside start(), so a chain must cope with a reply that arrives before the call
    // returns. The reason "refused" turns up again in the expected log line.
    void start() override
    {
        ++started;
        if (m_works)
            Q_EMIT registered();
        else
            Q_EMIT unavailable(QStringLiteral("refused"));
    }
    QString name() const override { return m_name; }
    void press() { Q_EMIT activated(); }
    // Counts the start() calls, so a test can tell whether a backend was tried again.
    int started = 0;

private:
    QString m_name;
    bool m_works;
};

} // namespace

// Each test builds its own preferences and controllers, so no setting carries over from one to the
// next. Functions ending in _data supply the rows for the test of the same name, which runs once
// per row.
class OverlayRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Missing and unreadable usage differ: with no value the line says 0%, with a value that is no
    // number it says --%. A temperature shows -- in both cases.
    void cardLines_data()
    {
        QTest::addColumn<QVariantMap>("stats");
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<QString>("gpu");
        QTest::newRow("nothing yet") << QVariantMap {} << u"CPU 0%  --"_qs << u"GPU 0%  --"_qs;
        // Figures are rounded to whole numbers, 37.4 to 37 and 61.5 to 62. The reliable flag
        // removes the ~ in front of the CPU temperature.
        QTest::newRow("live, reliable CPU temperature") << QVariantMap {{u"cpu"_qs, 37.4}, {u"cpu_temp"_qs, 61.5},
            {u"cpu_temp_reliable"_qs, true}, {u"gpu_usage"_qs, 88}, {u"gpu_temp"_qs, 70}}
                                                        << u"CPU 37%  62°"_qs << u"GPU 88%  70°"_qs;
        // Numbers sent as text are accepted, with spaces around them ignored: " 12 " gives 12 and
        // "5.5" rounds to 6. Without the reliable flag 48.2 becomes ~48°.
        QTest::newRow("estimated CPU temperature, texts") << QVariantMap {{u"cpu"_qs, u" 12 "_qs},
            {u"cpu_temp"_qs, u"48.2"_qs}, {u"gpu_usage"_qs, u"5.5"_qs}, {u"gpu_temp"_qs, u"?"_qs}}
                                                          << u"CPU 12%  ~48°"_qs << u"GPU 6%  --"_qs;
        QTest::newRow("garbage") << QVariantMap {{u"cpu"_qs, u"busy"_qs}, {u"cpu_temp"_qs, u"hot"_qs},
            {u"gpu_usage"_qs, QVariantList {1}}, {u"gpu_temp"_qs, QVariantMap {}}}
                                 << u"CPU --%  --"_qs << u"GPU --%  --"_qs;
        // Usage is clamped to 0..100, so 1e300 gives 100% and -40 gives 0%. An impossible
        // temperature is dropped instead, because a clamped one would look like a real reading.
        QTest::newRow("absurd") << QVariantMap {{u"cpu"_qs, 1e300}, {u"cpu_temp"_qs, 1e300},
            {u"cpu_temp_reliable"_qs, true}, {u"gpu_usage"_qs, -40}, {u"gpu_temp"_qs, -1e300}}
                                << u"CPU 100%  --"_qs << u"GPU 0%  --"_qs;
        // The text "nan" is a case of its own: Qt's text conversion accepts it as a number, so a
        // successful conversion is not enough.
        QTest::newRow("not a number") << QVariantMap {{u"cpu"_qs, notANumber}, {u"cpu_temp"_qs, infinite},
            {u"gpu_usage"_qs, u"nan"_qs}, {u"gpu_temp"_qs, notANumber}}
                                      << u"CPU --%  --"_qs << u"GPU --%  --"_qs;
    }

    void cardLines()
    {
        QFETCH(QVariantMap, stats);
        QFETCH(QString, cpu);
        QFETCH(QString, gpu);
        // Strings taken straight from the language code keep the expected texts independent of any
        // stored language.
        const VelstromStrings english = VelstromStrings::forLanguage(u"en"_qs);
        QCOMPARE(OverlayStatsText::cpuLine(stats, english), cpu);
        QCOMPARE(OverlayStatsText::gpuLine(stats, english), gpu);
    }

    // A name that is missing, blank or not text gives the default title. A line break inside a
    // name becomes a space, so the title stays on one line.
    void cardTitle()
    {
        QCOMPARE(OverlayStatsText::title({}), u"Velstrom HUD"_qs);
        QCOMPARE(OverlayStatsText::title({{u"name"_qs, u"  \n "_qs}}), u"Velstrom HUD"_qs);
        QCOMPARE(OverlayStatsText::title({{u"name"_qs, 42}}), u"Velstrom HUD"_qs);
        QCOMPARE(OverlayStatsText::title({{u"name"_qs, u"Hades\nII"_qs}}), u"Hades II"_qs);
    }

    // A drag starts from the place where the card shows, adds the delta and clamps again. A stored
    // (1900, 900) shows at (800, 520), so a drag of (-10, -10) ends at (790, 510); starting from
    // the stored place, it would still end in the corner.
    void placementKeepsTheCardInside_data()
    {
        QTest::addColumn<QPointF>("stored");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QPointF>("expected");
        // A 200 × 80 card in a 1000 × 600 area: x within 0..800, y within 0..520.
        QTest::newRow("left edge") << QPointF(100, 100) << QPointF(-500, 0) << QPointF(0, 100);
        QTest::newRow("top edge") << QPointF(100, 100) << QPointF(0, -500) << QPointF(100, 0);
        // 100 + 5000 is far beyond the area, so x stops at 1000 - 200 = 800.
        QTest::newRow("right edge") << QPointF(100, 100) << QPointF(5000, 0) << QPointF(800, 100);
        // Likewise y stops at 600 - 80 = 520.
        QTest::newRow("bottom edge") << QPointF(100, 100) << QPointF(0, 5000) << QPointF(100, 520);
        QTest::newRow("corner") << QPointF(100, 100) << QPointF(5000, 5000) << QPointF(800, 520);
        QTest::newRow("inside") << QPointF(100, 100) << QPointF(25, -10) << QPointF(125, 90);
        // From where it shows, not from a place beyond the window.
        QTest::newRow("stored beyond the window") << QPointF(1900, 900) << QPointF(-10, -10) << QPointF(790, 510);
        // A coordinate that is not finite falls back to 16, and such a delta counts as no
        // movement.
        QTest::newRow("not a number") << QPointF(notANumber, notANumber) << QPointF(notANumber, infinite)
                                      << QPointF(16, 16);
    }

    void placementKeepsTheCardInside()
    {
        QFETCH(QPointF, stored);
        QFETCH(QPointF, delta);
        QFETCH(QPointF, expected);
        QCOMPARE(OverlayPlacement::dragged(stored, delta, QSizeF(200, 80), QSizeF(1000, 600)), expected);
    }

    void placementAfterAResizeAndOnAnotherScreen()
    {
        const QSizeF card(200, 80);
        // Shrinking the window moves only what is shown.
        QCOMPARE(OverlayPlacement::shown(QPointF(900, 500), card, QSizeF(1280, 680)), QPointF(900, 500));
        // The limits are now 960 - 200 = 760 and 560 - 80 = 480. The stored (900, 500) is passed
        // in unchanged, so the card returns there when the window grows again.
        QCOMPARE(OverlayPlacement::shown(QPointF(900, 500), card, QSizeF(960, 560)), QPointF(760, 480));
        // An area smaller than the card: its top-left corner.
        QCOMPARE(OverlayPlacement::shown(QPointF(50, 50), card, QSizeF(150, 60)), QPointF(0, 0));
        // No area yet: the stored place within the drag limits.
        QCOMPARE(OverlayPlacement::shown(QPointF(9000, -5), card, QSizeF()), QPointF(2400, 0));
        // The gaming form's window on a screen to the right and a smaller one.
        const QRect right(1920, 0, 1280, 1024);
        // The screen's left edge is at 1920, so x moves there from 100, while y is already within
        // 0..944.
        QCOMPARE(OverlayPlacement::onScreen(QPoint(100, 100), QSize(200, 80), right), QPoint(1920, 100));
        // The furthest place is 1920 + 1280 - 200 = 3000 across and 1024 - 80 = 944 down.
        QCOMPARE(OverlayPlacement::onScreen(QPoint(3500, 2000), QSize(200, 80), right), QPoint(3000, 944));
    }

    void storedSettingsSync()
    {
        // Both settings objects below share this store, which is how the second one sees what the
        // first one wrote.
        Preferences prefs(temporaryPreferencesPath());
        DesktopHudController hud;
        DesktopOverlayPrefs first(&prefs, &hud);
        first.setEnabled(true);
        first.setOpacity(0.55);
        first.setLocked(true);
        // Each coordinate is handled by itself: 2600 is cut to the drag limit of 2400, and the
        // unusable y becomes 16.
        first.setPosition(QPointF(2600, notANumber));
        QCOMPARE(first.position(), QPointF(2400, 16));
        // An opacity that is not a number is ignored and the old value stays, unlike a coordinate,
        // which falls back to its default.
        first.setOpacity(notANumber);
        QCOMPARE(first.opacity(), 0.55);

        // Another run reads what was stored, with the load clamp.
        DesktopOverlayPrefs second(&prefs, &hud);
        // Attached before load(), so the change from the default off to the stored on is counted.
        QSignalSpy enabled(&second, &DesktopOverlayPrefs::enabledChanged);
        second.load();
        QCOMPARE(enabled.count(), 1);
        QVERIFY(second.enabled());
        QCOMPARE(second.opacity(), 0.55);
        QVERIFY(second.locked());
        // Loading has a tighter limit than dragging: the stored 2400 comes back as 2000.
        QCOMPARE(second.position(), QPointF(2000, 16));

        // Unreadable or absurd stored values fall back.
        prefs.setReal(DesktopOverlayPrefs::opacityKey, infinite);
        // Minus infinity is treated as unreadable and gives 16; clamping it would have given 0.
        prefs.setReal(DesktopOverlayPrefs::xKey, -infinite);
        prefs.setString(DesktopOverlayPrefs::yKey, u"top"_qs);
        second.load();
        // The fallback is the default 0.85, not the 0.55 this object held before the second load.
        QCOMPARE(second.opacity(), 0.85);
        QCOMPARE(second.position(), QPointF(16, 16));
    }

    void cardAndSettingsFollowTheStoredValues()
    {
        Preferences prefs(temporaryPreferencesPath());
        VelstromLocale locale(&prefs);
        DesktopHudController hud;
        DesktopOverlayPrefs overlay(&prefs, &hud);
        VelstromToast toasts(VelstromToast::Timings {});
        // No window brings a toast host here, so the test attaches one itself before it reads the
        // confirmation.
        toasts.attachHost();
        OverlaySettingsModel settings(&overlay, &prefs, &locale, &toasts);
        // The shell, tray, window and agent data stay unset, so the model has to work without
        // them.
        StatsOverlayModel::Deps deps;
        deps.prefs = &overlay;
        deps.hud = &hud;
        deps.locale = &locale;
        deps.settings = &settings;
        StatsOverlayModel card(deps);

        QSignalSpy panel(&settings, &OverlaySettingsModel::enabledChanged);
        settings.setEnabled(true);
        QCOMPARE(panel.count(), 1);
        QCOMPARE(toasts.message(), u"Stats overlay on"_qs);
        settings.setOpacity(0.2);
        QCOMPARE(settings.opacityText(), u"20%"_qs);
        settings.setOpacity(1.0);
        QCOMPARE(settings.opacityText(), u"100%"_qs);
        settings.setOpacity(0.5);
        // The panel and the card share one DesktopOverlayPrefs, so a value set in the panel
        // reaches the card without a reload.
        QCOMPARE(card.opacity(), 0.5);

        // Locked: dragging does nothing.
        overlay.setPosition(QPointF(40, 40));
        overlay.setLocked(true);
        card.dragBy(QPointF(100, 100), QSizeF(200, 80), QSizeF(1000, 600));
        QCOMPARE(overlay.position(), QPointF(40, 40));
        overlay.setLocked(false);
        card.dragBy(QPointF(100, 100), QSizeF(200, 80), QSizeF(1000, 600));
        // From 40 the drag adds 100 on both axes, well inside the limits of 800 and 520.
        QCOMPARE(overlay.position(), QPointF(140, 140));

        // The card's size reaches the gaming form only there, once per size.
        QSignalSpy resized(&hud, &DesktopHudController::hudResized);
        // The main window still counts as open, so this size is not passed on. It must not be
        // remembered as sent either, or the same size would be missing once the gaming form
        // begins.
        card.cardMeasured(QSizeF(200, 80));
        QCOMPARE(resized.count(), 0);
        // A closed main window and an enabled overlay are enough for the gaming form; the first
        // argument of sync() says that no game is running.
        hud.setMainWindowOpen(false);
        hud.sync(false, true);
        card.cardMeasured(QSizeF(200, 80));
        card.cardMeasured(QSizeF(200, 80));
        card.cardMeasured(QSizeF(210, 80));
        // The first 200 × 80 and the 210 × 80 are sent, and the repeat between them is dropped.
        QCOMPARE(resized.count(), 2);
    }

    void phoneNotificationsShowOnlyOverGamesWhenSwitchedOn()
    {
        Preferences prefs(temporaryPreferencesPath());
        DesktopHudController hud;
        DesktopOverlayPrefs overlay(&prefs, &hud);
        // Without a locale and toasts the panel must still store the switch, just without a
        // confirmation.
        OverlaySettingsModel settings(&overlay, &prefs, nullptr, nullptr);
        StatsOverlayModel::Deps deps;
        deps.prefs = &overlay;
        deps.hud = &hud;
        deps.settings = &settings;
        // Short enough for the test to see the notification disappear by itself.
        deps.notificationShown = std::chrono::milliseconds(30);
        StatsOverlayModel card(deps);
        // No phone link yet: the switch is hidden and off.
        QVERIFY(!settings.notificationSwitchVisible());
        QVERIFY(!settings.notificationPreview());

        PhoneNotificationFeed feed;
        card.setNotificationFeed(&feed);
        QVERIFY(settings.notificationSwitchVisible());
        hud.setMainWindowOpen(false);
        hud.sync(false, true);
        Q_EMIT feed.arrived(u"Messages"_qs, u"Dinner at 8?"_qs);
        QVERIFY(card.notification().isEmpty()); // off by default
        settings.setNotificationPreview(true);
        // The optional tells a stored true from a key that was not written at all.
        QCOMPARE(prefs.boolean(OverlaySettingsModel::notificationPreviewKey), std::optional<bool>(true));
        Q_EMIT feed.arrived(u"Messages"_qs, u"Dinner\nat 8?"_qs);
        // Sender and text are joined with a colon, and the line break becomes a space to keep the
        // card's line whole.
        QCOMPARE(card.notification(), u"Messages: Dinner at 8?"_qs);
        QTRY_VERIFY(card.notification().isEmpty());
        // Not in the application form.
        hud.sync(false, false);
        // The preview switch is still on here, so it is the ended gaming form that keeps this one
        // away.
        Q_EMIT feed.arrived(u"Messages"_qs, u"Later"_qs);
        QVERIFY(card.notification().isEmpty());
    }

    void shortcutFallsBackInOrder()
    {
        // The chain takes ownership through the vector below. The raw pointers are kept to press
        // and inspect the backends, and are valid while the chain lives.
        auto *portal = new ScriptedShortcut(u"portal"_qs, false);
        auto *grab = new ScriptedShortcut(u"grab"_qs, true);
        std::vector<std::unique_ptr<GlobalShortcut>> backends;
        backends.emplace_back(portal);
        backends.emplace_back(grab);
        GlobalShortcutChain chain(std::move(backends));
        QSignalSpy registered(&chain, &GlobalShortcut::registered);
        QSignalSpy activated(&chain, &GlobalShortcut::activated);
        chain.start();
        // Waits instead of comparing at once, so the test does not depend on the chain answering
        // within start().
        QTRY_COMPARE(registered.count(), 1);
        QCOMPARE(chain.name(), u"grab"_qs);
        QCOMPARE(portal->started, 1);
        grab->press();
        portal->press(); // a backend that failed is not listened to
        // One activation comes from the working backend; a count of 2 would mean the failed one is
        // still connected.
        QCOMPARE(activated.count(), 1);
    }

    void noShortcutIsOneLogLineAndNoCrash()
    {
        std::vector<std::unique_ptr<GlobalShortcut>> backends;
        backends.push_back(std::make_unique<ScriptedShortcut>(u"portal"_qs, false));
        backends.push_back(std::make_unique<ScriptedShortcut>(u"grab"_qs, false));
        GlobalShortcutChain chain(std::move(backends));
        QSignalSpy unavailable(&chain, &GlobalShortcut::unavailable);
        // Set before start() because the warning may be written during that call. The test also
        // fails if the line does not appear. It lists the backends in the order they were tried,
        // each with its reason.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                u"^Ctrl \\+ Shift \\+ H is not available as a global shortcut here \\(portal: refused; grab: refused\\)"_qs));
        chain.start();
        QTRY_COMPARE(unavailable.count(), 1);
        QVERIFY(!chain.active());

        // This machine's own backends, headless: whatever they find, no crash and at most that one line.
        static int lines = 0;
        // The counter is static because a message handler is a plain function pointer and its
        // lambda cannot capture a local variable.
        lines = 0;
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
                  if (text.contains(u"global shortcut"_qs))
                      ++lines;
              });
        std::unique_ptr<GlobalShortcut> native = GlobalShortcut::createNative();
        QSignalSpy nativeRegistered(native.get(), &GlobalShortcut::registered);
        QSignalSpy nativeUnavailable(native.get(), &GlobalShortcut::unavailable);
        native->start();
        // The two signals must add up to one answer, whichever it is; the longer timeout leaves
        // the desktop's own services time to reply.
        QTRY_VERIFY_WITH_TIMEOUT(nativeRegistered.count() + nativeUnavailable.count() == 1, 8000);
        // Puts the earlier handler back before the comparison, so a failure there is logged in the
        // usual way.
        qInstallMessageHandler(previous);
        // One line if no shortcut could be registered, none if one was.
        QCOMPARE(lines, nativeUnavailable.count());
    }
};

QTEST_MAIN(OverlayRulesTest)
#include "test_overlay_rules.moc"
