/*
 * Checks how profile and showcase values are read from and written to their stored forms, entirely
 * in memory, with no server or signed-in account. Stored data may be missing, of the wrong type or
 * too long, so the tables feed such input through ProfileShowcase::fromStored and
 * UserProfile::fromDocument and expect defaults, cut lists or converted text. The other slots go
 * the opposite way, through toStored, publicFacing and toCache, and then read the result back.
 * QTest runs a slot once per row of the table built by the slot of the same name ending in _data,
 * so a new case is usually just a new row.
 */
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "core/preferences.h"
#include "social/profile_service.h"
#include "social/profile_showcase.h"

#include <QTest>

using namespace velstrom;

class ProfileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showcaseReading_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("games");
        QTest::addColumn<bool>("showGames");
        QTest::addColumn<QString>("cpu");

        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten << QStringLiteral("https://img/%1.jpg").arg(i);
        QStringList thirty;
        for (int i = 0; i < 30; ++i)
            thirty << QStringLiteral("Game %1").arg(i);

        // A stored value that is not a map at all must give the same result as no value: empty
        // lists, empty texts and the switches on.
        QTest::newRow("not a map") << QVariant(QStringLiteral("oops")) << 0 << 0 << true << QString();
        QTest::newRow("nothing") << QVariant() << 0 << 0 << true << QString();
        QTest::newRow("ten photos keep eight")
            << QVariant(QVariantMap {{QStringLiteral("setupPhotoUrls"), ten}}) << 8 << 0 << true << QString();
        // The input has 2 + 30 = 32 entries, one of them empty. Dropping the empty one leaves 31,
        // and the cap cuts that to 24. Capping first would keep 24 entries including the empty one
        // and end at 23, so the row also fixes the order of the two steps.
        QTest::newRow("games capped, empty ones dropped") << QVariant(QVariantMap {
            {QStringLiteral("games"), QVariantList {QString(), QStringLiteral("A")} + QVariant(thirty).toList()}})
                                                          << 0 << 24 << true << QString();
        // QVariant::toBool() turns the text "false" into false, so the reader has to check the
        // stored type before it converts. Anything that is not a real bool leaves the switch at
        // its default, on.
        QTest::newRow("switch stored as text stays on")
            << QVariant(QVariantMap {{QStringLiteral("showGames"), QStringLiteral("false")}}) << 0 << 0 << true
            << QString();
        // A number in a text field such as cpu is converted, 5900 to "5900". Profile names are
        // stricter: there a stored 42 counts as missing.
        QTest::newRow("real false switch")
            << QVariant(QVariantMap {{QStringLiteral("showGames"), false}, {QStringLiteral("cpu"), 5900}}) << 0 << 0
            << false << QStringLiteral("5900");
    }

    void showcaseReading()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, photos);
        QFETCH(int, games);
        QFETCH(bool, showGames);
        QFETCH(QString, cpu);
        const ProfileShowcase showcase = ProfileShowcase::fromStored(stored);
        QCOMPARE(showcase.setupPhotoUrls.size(), photos);
        QCOMPARE(showcase.games.size(), games);
        QCOMPARE(showcase.showGames, showGames);
        QCOMPARE(showcase.cpu, cpu);
        // No row stores these three switches, so they must stay on whatever else the map holds.
        QVERIFY(showcase.showSetup && showcase.showCpu && showcase.showUptime);
    }

    void writtenFormTrimsAndPublicFormHides()
    {
        ProfileShowcase showcase;
        showcase.buildTitle = QStringLiteral("  Night Owl  ");
        showcase.games = {QStringLiteral(" Hollow Peak "), QStringLiteral("  "), QStringLiteral("Drift")};
        showcase.gpu = QStringLiteral("RTX ");
        showcase.showGames = false;
        showcase.showGpu = false;
        const QVariantMap written = showcase.toStored();
        QCOMPARE(written.value(QStringLiteral("buildTitle")).toString(), QStringLiteral("Night Owl"));
        QCOMPARE(written.value(QStringLiteral("games")).toStringList(),
            QStringList({QStringLiteral("Hollow Peak"), QStringLiteral("Drift")}));
        // The banner was not set. This holds whether the key is left out or written as null,
        // because QVariantMap::value() gives an invalid, null QVariant for an absent key.
        QVERIFY(written.value(QStringLiteral("bannerUrl")).isNull());
        // Reading the written form gives the same showcase back, trimmed.
        const ProfileShowcase again = ProfileShowcase::fromStored(written);
        QCOMPARE(again.games.size(), 2);
        QCOMPARE(again.showGames, false);

        const ProfileShowcase shown = showcase.publicFacing();
        QVERIFY(shown.games.isEmpty());
        QVERIFY(shown.gpu.isEmpty());
        // Hiding does not trim: the title still has its outer spaces here, as in the source
        // showcase. Trimming belongs to the written form.
        QCOMPARE(shown.buildTitle, showcase.buildTitle);
        QCOMPARE(shown.showGames, false);
    }

    void defaultProfileNames_data()
    {
        QTest::addColumn<QString>("accountName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("username");
        QTest::newRow("account name") << QStringLiteral("Alex Morgan") << QStringLiteral("a@b.c")
                                      << QStringLiteral("Alex Morgan") << QStringLiteral("alexmorgan");
        // Without an account name, the part of the address before the @ is used. The display name
        // keeps it as it is, while the username loses the dot and the underscore: "night.owl_7"
        // becomes "nightowl7".
        QTest::newRow("e-mail") << QString() << QStringLiteral("night.owl_7@example.com")
                                << QStringLiteral("night.owl_7") << QStringLiteral("nightowl7");
        QTest::newRow("nothing") << QString() << QString() << QStringLiteral("User") << QStringLiteral("user");
    }

    void defaultProfileNames()
    {
        QFETCH(QString, accountName);
        QFETCH(QString, email);
        QFETCH(QString, displayName);
        QFETCH(QString, username);
        const UserProfile profile = UserProfile::defaultFor(QStringLiteral("u1"), accountName, email, QString());
        QCOMPARE(profile.displayName, displayName);
        QCOMPARE(profile.username, username);
        QCOMPARE(profile.bio, QString());
    }

    void missingNamesReadAsTheirDefaults_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("username");
        QTest::newRow("both absent") << QVariantMap {{QStringLiteral("bio"), QStringLiteral("hi")}}
                                     << QStringLiteral("User") << QStringLiteral("user");
        // A null and a number both count as missing, so neither an empty name nor "42" can reach
        // the screen.
        QTest::newRow("null and a number")
            << QVariantMap {{QStringLiteral("displayName"), QVariant::fromValue(nullptr)},
                   {QStringLiteral("username"), 42}}
            << QStringLiteral("User") << QStringLiteral("user");
        QTest::newRow("stored texts win") << QVariantMap {{QStringLiteral("displayName"), QStringLiteral("Ada")},
            {QStringLiteral("username"), QStringLiteral("ada_l")}}
                                          << QStringLiteral("Ada") << QStringLiteral("ada_l");
    }

    void missingNamesReadAsTheirDefaults()
    {
        QFETCH(QVariantMap, data);
        const UserProfile profile = UserProfile::fromDocument(QStringLiteral("u1"), data);
        // QTEST looks up the expected value in the named column itself, so the two name columns
        // need no QFETCH.
        QTEST(profile.displayName, "displayName");
        QTEST(profile.username, "username");
        // A cache written before the defaults existed reads the same way.
        QJsonObject cached = profile.toCache();
        cached.remove(QStringLiteral("displayName"));
        cached.remove(QStringLiteral("username"));
        const UserProfile fromCache = UserProfile::fromCache(cached);
        // The defaults are expected for all rows, even the one that stored "Ada", because both
        // names were just taken out of the cached object.
        QCOMPARE(fromCache.displayName, QStringLiteral("User"));
        QCOMPARE(fromCache.username, QStringLiteral("user"));
    }

    void cacheRoundTrip()
    {
        UserProfile profile
            = UserProfile::defaultFor(QStringLiteral("u1"), QStringLiteral("Sam"), {}, QStringLiteral("https://p"));
        // A default profile has an empty bio, so one is set to make the comparison below mean
        // something.
        profile.bio = QStringLiteral("hi");
        const UserProfile back = UserProfile::fromCache(profile.toCache());
        QCOMPARE(back.uid, profile.uid);
        QCOMPARE(back.displayName, profile.displayName);
        QCOMPARE(back.username, profile.username);
        QCOMPARE(back.bio, profile.bio);
        QCOMPARE(back.photoUrl, profile.photoUrl);
    }
};

QTEST_GUILESS_MAIN(ProfileTest)
#include "test_profile.moc"
