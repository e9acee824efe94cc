// Files from friends arriving on the development cloud: announced once,
// saved once, never outside the target folders.
#include "account/mobile_prefs.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/fake_http_server.h"
#include "transfer/file_notification_service.h"
#include "transfer/friend_inbox_service.h"
#include "transfer/velstrom_downloads.h"
#include "transfer_cloud_rig.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// The receiving side: one signed-in user with the inbox and the listener.
struct ReceiverRig : TransferCloudRig {
    // Declared first because the paths of downloads are built from it. It is also destroyed last
    // of these members, so the folder outlives the services that write into it.
    QTemporaryDir home;
    VelstromDownloads downloads {
        {home.filePath(QStringLiteral("Downloads")), home.filePath(QStringLiteral("Documents"))}};
    // Wraps the prefs of the base rig, so a test that changes bob.prefs also changes what the
    // notification service works with.
    MobilePrefs mobilePrefs {&prefs};
    // The inbox stands before the notifications, which keep a raw pointer to it and therefore have
    // to be destroyed first.
    std::unique_ptr<FriendInboxService> inbox;
    std::unique_ptr<FileNotificationService> notifications;

    // The base rig gets the development cloud as its origin and refusing URLs for its other two
    // addresses, so a request that strays there fails instead of reaching a real server.
    explicit ReceiverRig(const QString &origin)
        : TransferCloudRig(origin, FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl())
    {
        // The short interval lets the 200 ms waits in the tests span about five listening rounds,
        // enough for an unwanted toast or save to show up.
        documents->setListenInterval(std::chrono::milliseconds(40));
        QDir().mkpath(downloads.downloadsFolder());
        inbox = std::make_unique<FriendInboxService>(
            FriendInboxService::Deps {account.get(), documents.get(), files.get(), &downloads});
        notifications = std::make_unique<FileNotificationService>(
            FileNotificationService::Deps {account.get(), documents.get(), inbox.get(), &mobilePrefs});
    }
};

// A file that cannot be opened reads as empty, so a missing download fails the comparison with its
// non-empty source.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

// The tests share one cloud process, and each signs up its own users, so the documents they look
// at sit under their own uids.
class ReceivingOnDevstackTest : public QObject {
    Q_OBJECT
private:
    DevCloudProcess m_cloud;

    // Writes a single direction: the document lies under the recipient and names the sender. That
    // is enough for the sends in these tests.
    void befriend(const QString &recipient, const QString &sender)
    {
        DevCloudAdmin(m_cloud.origin())
            .writeDocument(QStringLiteral("users/%1/friends/%2").arg(recipient, sender),
                {{QStringLiteral("status"), QStringLiteral("accepted")}});
    }

    // Places a notification document directly, with no file sent. createdAt is set to the current
    // time and would replace a value passed in fields.
    void announce(const QString &uid, const QString &id, const QVariantMap &fields)
    {
        QVariantMap data = fields;
        data.insert(QStringLiteral("createdAt"), QDateTime::currentDateTimeUtc());
        DevCloudAdmin(m_cloud.origin())
            .writeDocument(QStringLiteral("users/%1/fileNotifications/%2").arg(uid, id), data);
    }

private Q_SLOTS:
    // Runs once before the tests. When it fails, Qt Test skips the remaining slots, so they need
    // no check of their own for a running cloud.
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void newFilesAreAnnouncedAndSavedOnce()
    {
        ReceiverRig bob(m_cloud.origin());
        bob.signUp();
        // The sender needs neither inbox nor listener, so the plain base rig is enough.
        TransferCloudRig cara(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        cara.signUp();
        // This name has to be set before the first send, since the announcements checked below
        // begin with "Cara".
        runTask(cara.account->updateProfile(QStringLiteral("Cara"), std::nullopt));
        befriend(bob.uid, cara.uid);
        // These three unread notes exist before the listener starts. They are the stock that
        // priming has to pass over.
        for (int i = 0; i < 3; ++i)
            announce(bob.uid, QStringLiteral("old%1").arg(i),
                {{QStringLiteral("fromName"), QStringLiteral("Old")},
                    {QStringLiteral("filename"), QStringLiteral("old.txt")}, {QStringLiteral("read"), false}});

        // The spies are attached before start() so that signals from the first listening round are
        // counted as well.
        QSignalSpy infos(bob.notifications.get(), &FileNotificationService::infoToast);
        QSignalSpy successes(bob.notifications.get(), &FileNotificationService::successToast);
        QSignalSpy saves(bob.notifications.get(), &FileNotificationService::autoSaveFinished);
        bob.notifications->start();
        // Once primed, the service has taken in the existing notes, and what arrives later counts
        // as new.
        QTRY_VERIFY(bob.notifications->primed());
        QTest::qWait(200);
        QCOMPARE(infos.count(), 0); // what was there at sign-in stays quiet
        QCOMPARE(saves.count(), 0);

        const PickedUpload report = cara.makeFile(QStringLiteral("report.pdf"), 5000);
        QVERIFY(runTask(cara.friends->sendToFriend(report, bob.uid)).ok);
        // The save is the last awaited step, and by then the info toast has been recorded.
        // takeFirst() empties the spies, so the next file can again be awaited with a count of 1.
        QTRY_COMPARE(saves.count(), 1);
        QCOMPARE(infos.takeFirst().first().toString(), QStringLiteral("Cara sent you report.pdf"));
        const QString savedPath = saves.takeFirst().at(1).toString();
        QCOMPARE(savedPath, QDir(bob.downloads.velstromFolder()).filePath(QStringLiteral("report.pdf")));
        QCOMPARE(contentOf(savedPath), contentOf(report.path));
        QCOMPARE(successes.takeFirst().first().toString(), QStringLiteral("report.pdf saved to Downloads/Velstrom"));

        // Images go to the gallery folder, and hidden texts drop the file name.
        bob.prefs.setBool(QStringLiteral("vl_hide_sensitive"), true);
        QVERIFY(runTask(cara.friends->sendToFriend(cara.makeFile(QStringLiteral("holiday.JPG"), 3000), bob.uid)).ok);
        QTRY_COMPARE(saves.count(), 1);
        QCOMPARE(infos.takeFirst().first().toString(), QStringLiteral("Cara sent you a file"));
        QCOMPARE(saves.takeFirst().at(1).toString(),
            QDir(bob.downloads.galleryFolder()).filePath(QStringLiteral("holiday.JPG")));
        // The setting hides the name in the incoming toast but not in this one, which still says
        // holiday.JPG.
        QCOMPARE(successes.takeFirst().first().toString(), QStringLiteral("holiday.JPG saved to Pictures/Velstrom"));

        // Both announcements were marked read, the old ones left alone.
        const auto readCount = [&bob] {
            // Lists the notes afresh on each call, so QTRY_COMPARE can poll it. A note without a
            // "read" field counts as unread, because an invalid QVariant converts to false.
            int read = 0;
            for (const DocumentSnapshot &note :
                runTask(bob.documents->list(FriendInboxService::notificationsPath(bob.uid))))
                read += note.data.value(QStringLiteral("read")).toBool() ? 1 : 0;
            return read;
        };
        // Five notes exist by now: three old ones and two from the sends. Polling is used because
        // a note may be marked read only after its save was signalled.
        QTRY_COMPARE(readCount(), 2);
        // Marking a note read changes its document, and the wait shows that this does not set off
        // a second save.
        QTest::qWait(200);
        QCOMPARE(saves.count(), 0);

        // After a stop nothing is announced; a new start primes again.
        bob.notifications->stop();
        QVERIFY(runTask(cara.friends->sendToFriend(cara.makeFile(QStringLiteral("late.txt"), 10), bob.uid)).ok);
        QTest::qWait(200);
        QCOMPARE(infos.count(), 0);
        // late.txt was sent while the service was stopped, so on this start it belongs to the
        // existing notes and stays quiet.
        bob.notifications->start();
        QTRY_VERIFY(bob.notifications->primed());
        QTest::qWait(200);
        QCOMPARE(infos.count(), 0);
    }

    // An announcement may lie about the name: the file still lands inside
    // the folder, under its last path component.
    void lyingNamesStayInTheirFolder()
    {
        // The notification service is not started here, so the files in Bob's folders come from
        // the direct inbox calls below.
        ReceiverRig bob(m_cloud.origin());
        bob.signUp();
        TransferCloudRig cara(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        cara.signUp();
        befriend(bob.uid, cara.uid);
        QVERIFY(runTask(cara.friends->sendToFriend(cara.makeFile(QStringLiteral("data.bin"), 64), bob.uid)).ok);
        const QList<DocumentSnapshot> notes
            = runTask(bob.documents->list(FriendInboxService::notificationsPath(bob.uid)));
        QCOMPARE(notes.size(), 1);
        // Starts from a genuine note, which keeps the storage path valid and makes the file name
        // the one false part.
        FriendFileNotification lying = FriendFileNotification::fromDocument(notes.first().id, notes.first().data);
        // Everything up to the last slash is dropped, ".bashrc" and each ".." included, which
        // leaves evil.sh.
        lying.filename = QStringLiteral("../../../.bashrc/../evil.sh");
        const FriendInboxService::Saved saved = runTask(bob.inbox->downloadToDownloads(lying));
        QVERIFY2(saved.path, qPrintable(saved.error.value_or(QString())));
        QCOMPARE(*saved.path, QDir(bob.downloads.downloadsFolder()).filePath(QStringLiteral("evil.sh")));
        // The name is taken by the first download, so the second becomes evil_1.sh instead of
        // overwriting it.
        const FriendInboxService::Saved again = runTask(bob.inbox->downloadToDownloads(lying));
        QCOMPARE(*again.path, QDir(bob.downloads.downloadsFolder()).filePath(QStringLiteral("evil_1.sh")));

        // Too big for the limit: refused before reading, nothing written.
        bob.inbox->setMaxDownloadBytes(63);
        // The file has 64 bytes, one more than the limit of 63.
        const FriendInboxService::Saved tooBig = runTask(bob.inbox->downloadToPhone(lying));
        QVERIFY(!tooBig.path);
        QVERIFY(tooBig.error && tooBig.error->contains(QStringLiteral("at most 63")));
        // Hidden files are listed too, so a leftover partial file would be noticed. The two
        // earlier downloads went to the Downloads folder itself and do not count here.
        QCOMPARE(QDir(bob.downloads.velstromFolder()).entryList(QDir::Files | QDir::Hidden).size(), 0);

        FriendFileNotification nowhere = lying;
        nowhere.storagePath.reset();
        QCOMPARE(runTask(bob.inbox->downloadToPhone(nowhere)).error,
            std::optional<QString>(QStringLiteral("Missing file location")));
        FriendFileNotification gone = lying;
        gone.storagePath = QStringLiteral("friend-files/%1/missing_data.bin").arg(cara.uid);
        // The default limit is restored so that the missing file, not its size, is what makes this
        // download fail.
        bob.inbox->setMaxDownloadBytes(FriendInboxService::defaultMaxDownloadBytes);
        QVERIFY(!runTask(bob.inbox->downloadToPhone(gone)).path);
        QCOMPARE(QDir(bob.downloads.velstromFolder()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
};

QTEST_GUILESS_MAIN(ReceivingOnDevstackTest)
#include "test_receiving_on_devstack.moc"
