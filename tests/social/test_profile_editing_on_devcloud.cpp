// Saving the profile, the showcase and pictures, and deleting the account,
// on the development cloud.
#include "fixtures/dev_cloud_process.h"
#include "social/profile_image.h"
#include "social_cloud_rig.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Encodes in memory, so no test picture has to lie on disk. The fill has an alpha of 200, which
// means the source is partly transparent while the JPEG made from it cannot be.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// All slots share one cloud process, and several also share the signed-in user in m_rig, so what
// one slot saves is still there for the next. Slots that need more than one person, or that
// destroy the account, build their own rigs with names used nowhere else here.
class ProfileEditingTest : public QObject {
    Q_OBJECT
private:
    // Declared before m_rig so that it is destroyed after it: the rig's services talk to this
    // process.
    DevCloudProcess m_cloud;
    std::unique_ptr<SocialCloudRig> m_rig;

    // The next `count` document-store calls whose path holds `part` fail.
    void failDocumentCalls(const QString &part, int count)
    {
        // The fault lives in the server and hits any client whose path matches, not just one rig.
        // It answers 503 until the count is used up or clearFaults() is called.
        const HttpResponse armed
            = DevCloudAdmin(m_cloud.origin())
                  .call("POST", QStringLiteral("/_dev/faults"),
                      {{QStringLiteral("service"), QStringLiteral("firestore")}, {QStringLiteral("status"), 503},
                          {QStringLiteral("count"), count}, {QStringLiteral("pathContains"), part}});
        QCOMPARE(armed.status, 200);
    }
    // Needed after a test that arms more faults than it uses up, since the rest would break later
    // calls on matching paths.
    void clearFaults() { DevCloudAdmin(m_cloud.origin()).call("DELETE", QStringLiteral("/_dev/faults")); }

private Q_SLOTS:
    void initTestCase()
    {
        // The process must be running before the rig is built from its origin. On failure its own
        // error output becomes the test message.
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        m_rig = std::make_unique<SocialCloudRig>(m_cloud.origin());
        m_rig->join(QStringLiteral("Rule Tester"), QStringLiteral("rule_tester"));
    }

    void userNameRules_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");
        // Both names are trimmed, but only the username is put in lower case: " Night_Owl9 " is
        // stored as "night_owl9" and the display name stays "Night Owl".
        QTest::newRow("capitals are stored in lower case")
            << QStringLiteral(" Night Owl ") << QStringLiteral(" Night_Owl9 ") << QString()
            << QStringLiteral("night_owl9");
        QTest::newRow("two letters") << QStringLiteral("N") << QStringLiteral("ab")
                                     << QStringLiteral("Username must be at least 3 characters") << QString();
        QTest::newRow("hyphen") << QStringLiteral("N") << QStringLiteral("night-owl")
                                << QStringLiteral("Username: letters, numbers, underscore only") << QString();
        // Four letters pass the length rule, so this row shows that "letters" in the message
        // covers the Latin ones and not those of every script.
        QTest::newRow("arabic letters") << QStringLiteral("N") << QString::fromUtf8("نورة")
                                        << QStringLiteral("Username: letters, numbers, underscore only") << QString();
        // The username is valid here, so the row also shows that one bad field stops the whole
        // save.
        QTest::newRow("blank display name") << QStringLiteral("   ") << QStringLiteral("fine_name")
                                            << QStringLiteral("Display name is required") << QString();
    }
    void userNameRules()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, username);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        // Read afresh for each row, because an earlier row may have changed the name. An empty
        // `stored` column means the save was refused and this name must still stand, both in the
        // document and in the holder.
        const QString before = m_rig->profile->profile()->username;
        const ProfileResult result = runTask(m_rig->profile->saveProfile(QStringLiteral("bio"), displayName, username));
        QCOMPARE(result.error, error);
        QCOMPARE(result.ok, error.isEmpty());
        const QVariantMap document = m_rig->readAsAdmin(QStringLiteral("users/") + m_rig->uid);
        QCOMPARE(document.value(QStringLiteral("username")).toString(), stored.isEmpty() ? before : stored);
        QCOMPARE(m_rig->profile->profile()->username, stored.isEmpty() ? before : stored);
        if (!stored.isEmpty()) {
            QCOMPARE(m_rig->account->displayName(), displayName.trimmed());
            // A username is held by a document under usernames/ that carries the owner's uid. A
            // rename has to write the new one and delete the old one, or the old name would stay
            // blocked for everybody.
            QCOMPARE(m_rig->readAsAdmin(QStringLiteral("usernames/") + stored).value(QStringLiteral("uid")).toString(),
                m_rig->uid);
            QVERIFY(m_rig->readAsAdmin(QStringLiteral("usernames/") + before).isEmpty()); // released
        }
    }

    // The name index is read only when the name changes, and a name someone
    // holds cannot be taken, in any case.
    void uniquenessIsCheckedOnlyWhenTheNameChanges()
    {
        SocialCloudRig ann(m_cloud.origin());
        ann.join(QStringLiteral("Ann"), QStringLiteral("shared_name"));
        SocialCloudRig bob(m_cloud.origin());
        bob.join(QStringLiteral("Bob"), QStringLiteral("bob_first"));

        // Ten failures are more than the two saves should use, so any read of the name index
        // fails. The first save passes because "Shared_Name" in lower case is the name Ann already
        // has, and the index is left alone. The second one asks for a new name, needs the index
        // and must fail.
        failDocumentCalls(QStringLiteral("usernames"), 10);
        QVERIFY(runTask(
            ann.profile->saveProfile(QStringLiteral("new bio"), QStringLiteral("Ann"), QStringLiteral("Shared_Name")))
                    .ok);
        const ProfileResult blocked
            = runTask(ann.profile->saveProfile(QString(), QStringLiteral("Ann"), QStringLiteral("other_name")));
        clearFaults();
        QVERIFY(!blocked.ok);
        QVERIFY(!blocked.error.isEmpty());
        QCOMPARE(ann.profile->profile()->username, QStringLiteral("shared_name"));
        // The blocked save carried an empty bio. Finding "new bio" still stored shows that the
        // failed name check stopped the other fields as well.
        QCOMPARE(ann.readAsAdmin(QStringLiteral("users/") + ann.uid).value(QStringLiteral("bio")).toString(),
            QStringLiteral("new bio"));

        // Compared in lower case, this is Ann's name, so changing the case does not get round the
        // claim.
        QCOMPARE(
            runTask(bob.profile->saveProfile(QString(), QStringLiteral("Bob"), QStringLiteral("SHARED_name"))).error,
            QStringLiteral("Username already taken"));
        // The order matters: Ann's move releases shared_name, and only then can Bob take it.
        QVERIFY(runTask(ann.profile->saveProfile(QString(), QStringLiteral("Ann"), QStringLiteral("ann_moved"))).ok);
        QVERIFY(runTask(bob.profile->saveProfile(QString(), QStringLiteral("Bob"), QStringLiteral("shared_name"))).ok);
    }

    // First profiles claim their derived names; a name already held or too
    // short gets part of the account id, so no two people share a handle.
    void firstProfilesClaimDistinctNames()
    {
        // The time in milliseconds keeps these names apart from those of an earlier run against
        // the same stored data. It adds only digits, so the derived username equals the local part
        // of the address unchanged.
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString twin = QStringLiteral("twin") + stamp;
        // Signs up without join(), so that no profile exists yet and loadForCurrentUser() has to
        // create one and pick its username. The uid is therefore set by hand for the checks below.
        const auto firstProfile = [&](SocialCloudRig &rig, const QString &email) {
            rig.uid = runTask(rig.account->signUp(email, QStringLiteral("correct-horse"))).uid;
            runTask(rig.profile->loadForCurrentUser());
            return rig.profile->profile()->username;
        };
        SocialCloudRig first(m_cloud.origin());
        SocialCloudRig second(m_cloud.origin());
        SocialCloudRig shortName(m_cloud.origin());
        const QString firstName = firstProfile(first, twin + QStringLiteral("@one.test"));
        // The same local part at another domain derives the same name, which the first account
        // already holds.
        const QString secondName = firstProfile(second, twin + QStringLiteral("@two.test"));
        // "al" has two characters, one below the minimum of three, so it must be lengthened
        // although nobody holds it.
        const QString shortHandle = firstProfile(shortName, QStringLiteral("al@") + stamp + QStringLiteral(".test"));

        QCOMPARE(firstName, twin);
        QVERIFY(secondName.startsWith(twin) && secondName != twin);
        QVERIFY(shortHandle.startsWith(QStringLiteral("al")) && shortHandle.size() > 3);
        const QList<std::pair<SocialCloudRig *, QString>> claims {
            {&first, firstName}, {&second, secondName}, {&shortName, shortHandle}};
        // The two records must agree: the index entry points to the account, and the account's
        // document carries the same name.
        for (const auto &[rig, name] : claims) {
            QCOMPARE(rig->readAsAdmin(QStringLiteral("usernames/") + name).value(QStringLiteral("uid")).toString(),
                rig->uid);
            QCOMPARE(rig->readAsAdmin(QStringLiteral("users/") + rig->uid).value(QStringLiteral("username")).toString(),
                name);
        }
        // The claimed name is the user's: choosing it again needs no new claim and is allowed.
        QVERIFY(runTask(second.profile->saveProfile(QString(), QStringLiteral("Twin"), secondName)).ok);
        QCOMPARE(runTask(second.profile->saveProfile(QString(), QStringLiteral("Twin"), firstName)).error,
            QStringLiteral("Username already taken"));
    }

    void showcaseIsSavedWholeAndReadBack()
    {
        ProfileShowcase showcase;
        showcase.buildTitle = QStringLiteral("  Night rig ");
        // Two photos more than the limit of eight, to show that the cut also holds on the way
        // through the store.
        for (int i = 0; i < 10; ++i)
            showcase.setupPhotoUrls << QStringLiteral("https://example.com/%1.jpg").arg(i);
        showcase.games = {QStringLiteral(" Doom "), QStringLiteral("Quake"), QStringLiteral("Tetris")};
        showcase.gpu = QStringLiteral("RTX 4070");
        showcase.showGpu = false;
        QVERIFY(runTask(m_rig->profile->saveShowcase(showcase)).ok);
        ProfileShowcase loaded = runTask(m_rig->profile->loadOwnShowcase());
        QCOMPARE(loaded.buildTitle, QStringLiteral("Night rig"));
        QCOMPARE(loaded.setupPhotoUrls.size(), 8);
        QCOMPARE(
            loaded.games, (QStringList {QStringLiteral("Doom"), QStringLiteral("Quake"), QStringLiteral("Tetris")}));
        QCOMPARE(loaded.showGpu, false);
        QCOMPARE(loaded.gpu, QStringLiteral("RTX 4070")); // hidden, still the owner's

        // The second save has fewer games and no photos. If it were merged with the stored
        // showcase, Doom, Tetris or the old photos would come back, so lists must be replaced as a
        // whole.
        loaded.games = {QStringLiteral("Quake")};
        loaded.setupPhotoUrls.clear();
        QVERIFY(runTask(m_rig->profile->saveShowcase(loaded)).ok);
        const ProfileShowcase again = runTask(m_rig->profile->loadOwnShowcase());
        QCOMPARE(again.games, QStringList {QStringLiteral("Quake")});
        QVERIFY(again.setupPhotoUrls.isEmpty());
        // Saving also updates the profile held in memory, so readers of it need no reload.
        QCOMPARE(m_rig->profile->profile()->showcase.games, QStringList {QStringLiteral("Quake")});
    }

    void picturesAreScaledAndUploaded()
    {
        // The first bytes look like a GIF, but there is no image behind them. The decoder has to
        // fail cleanly with nullopt, as it does for empty input.
        QCOMPARE(ProfileImage::jpegFromBytes(QByteArrayLiteral("GIF89a but not really"), 1024), std::nullopt);
        QCOMPARE(ProfileImage::jpegFromBytes(QByteArray(), 1024), std::nullopt);
        const std::optional<QByteArray> jpeg = ProfileImage::jpegFromBytes(pngOf(2000, 1000), ProfileImage::photoWidth);
        QVERIFY(jpeg);
        const QImage scaled = QImage::fromData(*jpeg, "JPEG");
        // The width is brought to 1024 and the height follows in proportion: 1000 * 1024 / 2000 =
        // 512.
        QCOMPARE(scaled.size(), QSize(1024, 512));
        const std::optional<QByteArray> small = ProfileImage::jpegFromBytes(pngOf(300, 200), ProfileImage::photoWidth);
        QCOMPARE(QImage::fromData(*small, "JPEG").size(), QSize(300, 200)); // never enlarged

        const ProfileResult photo = runTask(m_rig->profile->uploadProfilePhoto(*jpeg));
        QVERIFY2(photo.ok, qPrintable(photo.error));
        // One upload has to put the same address in three places: the profile in memory, the
        // account and the user document. Updating fewer would show different pictures in different
        // places.
        QCOMPARE(m_rig->profile->profile()->photoUrl, photo.url);
        QCOMPARE(m_rig->account->photoUrl(), photo.url);
        QCOMPARE(m_rig->readAsAdmin(QStringLiteral("users/") + m_rig->uid).value(QStringLiteral("photoUrl")).toString(),
            photo.url);
        // The stored object must match byte for byte, so the upload passes the JPEG on as given
        // and scaling has to happen before it.
        QCOMPARE(runTask(m_rig->files->download(ProfileService::profilePhotoPath(m_rig->uid), 1 << 22)), *jpeg);

        const ProfileResult banner = runTask(m_rig->profile->uploadShowcaseImage(*small, QStringLiteral("banner")));
        QVERIFY2(banner.ok, qPrintable(banner.error));
        // The storage path can sit percent-encoded inside the address, with its slashes as %2F, so
        // it is decoded before the folder is compared.
        QVERIFY2(QUrl::fromPercentEncoding(banner.url.toUtf8())
                     .contains(QStringLiteral("profile_showcase/%1/banner/").arg(m_rig->uid)),
            qPrintable(banner.url));
        // The second argument becomes a folder in the storage path, so a value that would climb
        // out of the user's own folder is refused.
        QVERIFY(!runTask(m_rig->profile->uploadShowcaseImage(*small, QStringLiteral("../photos"))).ok);
    }

    void deletingTheAccountLeavesNoTrace()
    {
        SocialCloudRig cara(m_cloud.origin());
        cara.join(QStringLiteral("Cara"), QStringLiteral("cara_gone"));
        SocialCloudRig dan(m_cloud.origin());
        dan.join(QStringLiteral("Dan"), QStringLiteral("dan_stays"));
        // The friendship is made first so that Dan's side holds a record of Cara. Deleting her
        // account has to reach that record too, not just her own documents. Here nullopt means
        // there was no error.
        QCOMPARE(runTask(cara.people->sendRequestByUid(dan.uid)), std::nullopt);
        QVERIFY(runTask(dan.people->acceptRequest(cara.uid)));

        const ProfileResult deleted = runTask(cara.profile->deleteAccount());
        QVERIFY2(deleted.ok, qPrintable(deleted.error));
        QVERIFY(!cara.account->signedIn());
        QVERIFY(!cara.profile->profile());
        // The cached profile must go as well, or it could be shown again after the account is
        // gone.
        QVERIFY(!cara.prefs.contains(ProfileService::cacheKey));
        QVERIFY(dan.readAsAdmin(QStringLiteral("users/%1/friends/%2").arg(dan.uid, cara.uid)).isEmpty());
        QVERIFY(dan.readAsAdmin(QStringLiteral("usernames/cara_gone")).isEmpty());
        // The first call ended the session, so a repeated one stops with a plain message and has
        // nothing to delete.
        QCOMPARE(runTask(cara.profile->deleteAccount()).error, QStringLiteral("Not signed in"));
    }
};

QTEST_MAIN(ProfileEditingTest)
#include "test_profile_editing_on_devcloud.moc"
