/*
 * Exercises Preferences against real INI files on disk. Values written through one object are read
 * back through a second one, a quick run of changes is checked first in memory and then in the
 * file, and a path that cannot be created must make checkAccess throw. QSettings serves as the
 * independent reader of the finished file.
 */
#include "core/preferences.h"
#include "fixtures/test_support.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;

class TestPreferences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typedValuesSurviveReopening()
    {
        const QString path = testing::temporaryPreferencesPath();
        {
            // The inner scope destroys this object before the path is opened again, so the checks
            // below read what reached the disk and not values still held in memory.
            Preferences prefs(path);
            prefs.setString(QStringLiteral("velstrom_locale"), QStringLiteral("ar"));
            prefs.setBool(QStringLiteral("vl_reduce_motion"), true);
            // Too large for 32 bits, whose unsigned limit is about 4.29 billion, so a narrowing on
            // the way in or out would show.
            prefs.setInteger(QStringLiteral("cached_stats_time"), 1'700'000'000'123);
            prefs.setJsonObject(QStringLiteral("cached_stats"), {{QStringLiteral("cpu"), 12.5}});
            // QSettings treats a slash as a group separator, yet the value must come back under
            // the same full key.
            prefs.setString(QStringLiteral("key/with/slashes"), QStringLiteral("flat"));
        }
        Preferences reopened(path);
        QCOMPARE(reopened.string(QStringLiteral("velstrom_locale")), QStringLiteral("ar"));
        QCOMPARE(reopened.boolean(QStringLiteral("vl_reduce_motion")), true);
        QCOMPARE(reopened.integer(QStringLiteral("cached_stats_time")), 1'700'000'000'123);
        QCOMPARE(reopened.jsonObject(QStringLiteral("cached_stats"))->value(QStringLiteral("cpu")).toDouble(), 12.5);
        QCOMPARE(reopened.string(QStringLiteral("key/with/slashes")), QStringLiteral("flat"));
        QVERIFY(!reopened.string(QStringLiteral("absent")));
        // The key exists but holds "ar", so the typed read gives an empty result instead of 0.
        QVERIFY(!reopened.integer(QStringLiteral("velstrom_locale")));
    }

    void burstOfChangesLeavesTheLastOnDisk()
    {
        const QString path = testing::temporaryPreferencesPath();
        Preferences prefs(path);
        prefs.setString(QStringLiteral("gone"), QStringLiteral("soon"));
        for (int i = 0; i < 200; ++i)
            prefs.setInteger(QStringLiteral("counter"), i);
        prefs.remove(QStringLiteral("gone"));
        // Reads see each change at once.
        QCOMPARE(prefs.integer(QStringLiteral("counter")), 199);
        QVERIFY(!prefs.contains(QStringLiteral("gone")));
        // Pending changes must be flushed before a second reader opens the file.
        prefs.sync();

        // The file stays a plain INI file that other readers understand.
        const QSettings onDisk(path, QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("counter")).toString(), QStringLiteral("199"));
        QVERIFY(!onDisk.contains(QStringLiteral("gone")));
    }

    void unusableStoreStopsUse()
    {
        // The store's folder cannot exist: its parent is a plain file.
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Preferences prefs(blocker.fileName() + QStringLiteral("/prefs.ini"));
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, prefs.checkAccess());

        // An ordinary path in the same folder must pass, which ties the failure above to the
        // blocked parent.
        Preferences usable(dir.filePath(QStringLiteral("prefs.ini")));
        usable.checkAccess();
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"
