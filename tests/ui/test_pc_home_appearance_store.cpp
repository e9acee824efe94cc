/*
 * Checks how the appearance store turns stored preferences and the platform's brightness into a
 * theme and glass settings, and what it writes back. Each test writes any preferences it needs,
 * calls load, and then changes settings through the store. The platform is replaced by two
 * callbacks, one giving the brightness and one recording the window colours the store asks for.
 */
#include "core/preferences.h"
#include "fixtures/test_support.h"
#include "ui/pc_home_appearance_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using velstrom::testing::temporaryPreferencesPath;

class TestPcHomeAppearanceStore : public QObject {
    Q_OBJECT

    struct Fixture {
        Preferences prefs {temporaryPreferencesPath()};
        bool platformDark = false;
        QList<QColor> windowColours;
        // The store comes last because it takes the address of prefs and its callbacks use the two
        // members above. platformDark is read at each call, so a test may set it after
        // construction.
        PcHomeAppearanceStore store {&prefs,
            PcHomeAppearanceStore::Platform {
                [this] { return platformDark; }, [this](QColor colour) { windowColours.append(colour); }}};
    };

private Q_SLOTS:
    void loadResolvesTheThemeMode_data()
    {
        QTest::addColumn<QVariant>("storedMode");
        QTest::addColumn<QVariant>("legacyDark");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("dark");

        // An invalid QVariant means the key is not stored at all, which a plain bool column could
        // not tell from a stored false.
        const QVariant none;
        QTest::newRow("nothing stored follows a light platform")
            << none << none << false << QStringLiteral("system") << false;
        QTest::newRow("nothing stored follows a dark platform")
            << none << none << true << QStringLiteral("system") << true;
        QTest::newRow("explicit light on a dark platform")
            << QVariant(u"light"_qs) << none << true << QStringLiteral("light") << false;
        QTest::newRow("explicit dark beats the legacy flag")
            << QVariant(u"dark"_qs) << QVariant(false) << false << QStringLiteral("dark") << true;
        // For an unknown mode the legacy flag decides, not the platform. These two rows set the
        // platform to the opposite brightness to prove it.
        QTest::newRow("unknown mode, legacy dark")
            << QVariant(u"sepia"_qs) << QVariant(true) << false << QStringLiteral("dark") << true;
        QTest::newRow("unknown mode, legacy light")
            << QVariant(u"sepia"_qs) << QVariant(false) << true << QStringLiteral("light") << false;
    }

    void loadResolvesTheThemeMode()
    {
        QFETCH(QVariant, storedMode);
        QFETCH(QVariant, legacyDark);
        QFETCH(bool, platformDark);
        Fixture f;
        // Without the check an invalid value would be written as an empty string, and the key
        // would no longer be absent.
        if (storedMode.isValid())
            f.prefs.setString(PcHomeAppearanceStore::themeModeKey, storedMode.toString());
        if (legacyDark.isValid())
            f.prefs.setBool(PcHomeAppearanceStore::darkModeKey, legacyDark.toBool());
        f.platformDark = platformDark;

        f.store.load();

        QTEST(f.store.themeMode(), "mode");
        QTEST(f.store.isDark(), "dark");
        // One load sets the window colour exactly once, and it must match the resolved theme.
        QCOMPARE(f.windowColours.size(), 1);
        QCOMPARE(f.windowColours.last().rgba(),
            f.store.isDark() ? PcHomeAppearanceStore::darkBackground : PcHomeAppearanceStore::lightBackground);
    }

    void settingTheThemeStoresModeAndResolvedFlag()
    {
        Fixture f;
        f.store.load();
        // Attached after load, so only the changes made below are counted.
        QSignalSpy changed(&f.store, &PcHomeAppearanceStore::changed);

        f.store.setDark(true);
        QCOMPARE(f.prefs.string(PcHomeAppearanceStore::themeModeKey), u"dark"_qs);
        QCOMPARE(f.prefs.boolean(PcHomeAppearanceStore::darkModeKey), true);

        // In system mode the second argument gives the brightness, and the legacy flag is
        // rewritten with the result.
        f.store.setThemeMode(u"system"_qs, false);
        QCOMPARE(f.store.isDark(), false);
        QCOMPARE(f.prefs.boolean(PcHomeAppearanceStore::darkModeKey), false);

        f.store.setThemeMode(u"midnight"_qs);
        QCOMPARE(f.store.themeMode(), u"system"_qs);
        // An unknown mode is ignored without a signal, so the two changes are setDark and the
        // switch to system.
        QCOMPARE(changed.size(), 2);
    }

    void platformBrightnessOnlyMattersInSystemMode()
    {
        Fixture f;
        f.store.load();
        // Nothing is stored, so the store is in system mode and follows the platform to dark.
        f.store.syncPlatformBrightness(true);
        QVERIFY(f.store.isDark());

        // setDark picks an explicit mode, light here, so the same platform report no longer has
        // any effect.
        f.store.setDark(false);
        f.store.syncPlatformBrightness(true);
        QVERIFY(!f.store.isDark());
    }

    void glassAndMotionSettings()
    {
        Fixture f;
        f.prefs.setString(PcHomeAppearanceStore::glassWeightKey, u"heavy"_qs);
        f.store.load();
        // The stored "heavy" is not a known weight, so load falls back to regular.
        QCOMPARE(f.store.glassWeight(), u"regular"_qs);
        QVERIFY(f.store.haptics());

        f.store.setLiquidGlass(true);
        QVERIFY(f.store.glassActive());
        // Reduced transparency wins: glass stays switched on as a setting but is no longer active.
        f.store.setReduceTransparency(true);
        QVERIFY(!f.store.glassActive());
        f.store.setReduceMotion(true);
        f.store.setGlassWeight(u"thick"_qs);

        // A second store on the same preferences can know these values only if the setters saved
        // them. Its Platform is empty, so load must also work without callbacks.
        PcHomeAppearanceStore reread(&f.prefs, {});
        reread.load();
        QVERIFY(reread.liquidGlass());
        QVERIFY(reread.reduceTransparency());
        QVERIFY(reread.reduceMotion());
        QCOMPARE(reread.glassWeight(), u"thick"_qs);
    }
};

QTEST_GUILESS_MAIN(TestPcHomeAppearanceStore)
#include "test_pc_home_appearance_store.moc"
