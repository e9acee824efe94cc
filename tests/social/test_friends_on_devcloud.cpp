// Two accounts on the development cloud finding each other, asking, being
// announced, accepting, sharing a file and parting.
#include "fixtures/dev_cloud_process.h"
#include "social_cloud_rig.h"
#include "transfer/friend_inbox_service.h"
#include "transfer/transfer_progress.h"

#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Keeps the order of the entries and any duplicates, so comparing with a one-element list proves
// that there is exactly one entry and whose it is.
QStringList uidsOf(const QList<FriendEntry> &entries)
{
    QStringList uids;
    for (const FriendEntry &entry : entries)
        uids << entry.uid;
    return uids;
}

} // namespace

// The tests share one cloud process, and accounts and friendships stay in it from one test to the
// next. Each test therefore signs up people with usernames of their own, and a new test should do
// the same.
class FriendsOnDevcloudTest : public QObject {
    Q_OBJECT
private:
    DevCloudProcess m_cloud;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void twoAccountsBecomeFriendsShareAFileAndPart()
    {
        SocialCloudRig ann(m_cloud.origin());
        ann.join(QStringLiteral("Ann Lee"), QStringLiteral("ann_lee"));
        SocialCloudRig bob(m_cloud.origin());
        bob.join(QStringLiteral("Bob Stone"), QStringLiteral("bob_stone"));

        // The spy is attached before start(), so an announcement made too early would be counted
        // as well.
        QSignalSpy announced(bob.requests.get(), &FriendRequestNotificationService::infoToast);
        bob.requests->start();
        // Requests already there when listening begins are not announced. Ann's request must come
        // after this point, or the toast expected below would never appear.
        QTRY_VERIFY(bob.requests->primed());
        auto bobFriends = bob.people->watchFriends();
        auto bobRequests = bob.people->watchPendingRequests();
        auto annFriends = ann.people->watchFriends();
        bobFriends->start();
        bobRequests->start();
        annFriends->start();
        // Waiting for the first delivery makes the later checks for empty lists meaningful: they
        // then describe an answer from the cloud, not a watch that has yet to hear anything.
        QTRY_VERIFY(bobFriends->delivered() && bobRequests->delivered() && annFriends->delivered());

        // Search: two letters at least, the other person as "none", never oneself.
        QVERIFY(runTask(ann.people->searchUsers(QStringLiteral(" b "))).isEmpty());
        // The padding and the capitals must not matter: "  BOB" still finds bob_stone.
        const QList<FriendEntry> found = runTask(ann.people->searchUsers(QStringLiteral("  BOB")));
        QCOMPARE(uidsOf(found), QStringList {bob.uid});
        QCOMPARE(found.first().username, QStringLiteral("bob_stone"));
        QCOMPARE(found.first().status, QStringLiteral("none"));
        QVERIFY(runTask(ann.people->searchUsers(QStringLiteral("ann_lee"))).isEmpty());

        // No value means success and a text is the reason for failure, so std::nullopt is the good
        // result here. The repeated request is refused, which also keeps it from causing a second
        // toast.
        QCOMPARE(runTask(ann.people->sendRequestByUid(bob.uid)), std::nullopt);
        QCOMPARE(runTask(ann.people->sendRequestByUid(bob.uid)), QStringLiteral("Friend request already sent"));
        QCOMPARE(runTask(ann.people->sendRequestByUid(ann.uid)), QStringLiteral("You cannot add yourself"));

        // The other side hears of it once and sees it among the requests.
        QTRY_COMPARE(announced.count(), 1);
        QCOMPARE(announced.first().first().toString(), QStringLiteral("Ann Lee sent you a friend request"));
        QTRY_COMPARE(uidsOf(bobRequests->entries()), QStringList {ann.uid});
        QVERIFY(bobRequests->entries().first().incoming);
        const std::optional<PublicProfile> asker = runTask(bob.people->fetchPublicProfile(ann.uid));
        QVERIFY(asker);
        QCOMPARE(asker->displayName, QStringLiteral("Ann Lee"));
        QCOMPARE(asker->status, QStringLiteral("pending"));
        QVERIFY(asker->incoming);
        // The same pending request seen from the side that sent it: incoming depends on who is
        // asking, true for Bob above and false for Ann.
        QCOMPARE(runTask(ann.people->fetchPublicProfile(bob.uid))->incoming, false);
        QVERIFY(bobFriends->entries().isEmpty()); // pending is not a friend yet

        QVERIFY(runTask(bob.people->acceptRequest(ann.uid)));
        QTRY_COMPARE(uidsOf(bobFriends->entries()), QStringList {ann.uid});
        QTRY_COMPARE(uidsOf(annFriends->entries()), QStringList {bob.uid});
        QTRY_VERIFY(bobRequests->entries().isEmpty());
        // The cached list already holds Ann with her name, without a further call to the cloud
        // being awaited.
        QCOMPARE(uidsOf(bob.people->loadCachedFriends()), QStringList {ann.uid});
        QCOMPARE(bob.people->loadCachedFriends().first().displayName, QStringLiteral("Ann Lee"));
        // Accepting changes the request's state, and that must not be taken for a new request and
        // announced again.
        QCOMPARE(announced.count(), 1);

        // A friend can be sent a file; it lands in their inbox.
        TransferProgress progress;
        QSignalSpy progressed(&progress, &TransferProgress::progressChanged);
        const FileTransferResult sent = runTask(ann.friends->sendToFriend(
            ann.makeFile(QStringLiteral("notes.txt"), 4096), bob.uid, {}, QStringLiteral("friend"), &progress));
        QVERIFY2(sent.ok, qPrintable(sent.error.value_or(QString())));
        QVERIFY(progressed.count() > 0);
        // Read straight from Bob's notification path, so this checks what Ann's send left in the
        // cloud without an inbox service running on Bob's side.
        const QList<DocumentSnapshot> inbox
            = runTask(bob.documents->list(FriendInboxService::notificationsPath(bob.uid)));
        QCOMPARE(inbox.size(), 1);
        QCOMPARE(inbox.first().data.value(QStringLiteral("filename")).toString(), QStringLiteral("notes.txt"));
        QCOMPARE(inbox.first().data.value(QStringLiteral("fromUid")).toString(), ann.uid);

        // Removing ends it on both sides, and files stop.
        QVERIFY(runTask(ann.people->removeFriend(bob.uid)));
        QTRY_VERIFY(bobFriends->entries().isEmpty());
        QTRY_VERIFY(annFriends->entries().isEmpty());
        QVERIFY(!runTask(ann.friends->sendToFriend(ann.makeFile(QStringLiteral("late.txt"), 10), bob.uid)).ok);
        // With the friendship removed there is no request from Bob left to accept, so accepting
        // can't be used to bring it back.
        QVERIFY(!runTask(ann.people->acceptRequest(bob.uid)));
    }

    // Requests pending when listening starts stay quiet, also after signing
    // out and in again; each later one is announced once.
    void announcementsArePrimedAndOnce()
    {
        SocialCloudRig cara(m_cloud.origin());
        cara.join(QStringLiteral("Cara"), QStringLiteral("cara_x"));
        SocialCloudRig dan(m_cloud.origin());
        dan.join(QStringLiteral("Dan"), QStringLiteral("dan_x"));
        SocialCloudRig eve(m_cloud.origin());
        eve.join(QString::fromUtf8("إيف"), QStringLiteral("eve_x"));

        // Sent before Cara starts listening, which makes it the old request that has to stay
        // quiet.
        QCOMPARE(runTask(dan.people->sendRequestByUid(cara.uid)), std::nullopt);
        QSignalSpy announced(cara.requests.get(), &FriendRequestNotificationService::infoToast);
        cara.requests->start();
        QTRY_VERIFY(cara.requests->primed());
        // Absence can't be waited for with QTRY, so this gives a wrong toast time to appear: at a
        // listen interval of 40 ms, 150 ms covers about three rounds.
        QTest::qWait(150);
        QCOMPARE(announced.count(), 0);

        QCOMPARE(runTask(eve.people->sendRequestByUid(cara.uid)), std::nullopt);
        QTRY_COMPARE(announced.count(), 1);
        // takeFirst() also empties the spy, so the counts of 0 further down mean that nothing new
        // was announced since Eve's request.
        QCOMPARE(announced.takeFirst().first().toString(), QString::fromUtf8("إيف sent you a friend request"));
        QTest::qWait(200); // later snapshots still hold it
        QCOMPARE(announced.count(), 0);

        cara.requests->stop();
        // stop() drops the primed state. The next start() must take in the waiting requests of Dan
        // and Eve afresh as old ones, or both would be announced again.
        QVERIFY(!cara.requests->primed());
        cara.requests->start();
        QTRY_VERIFY(cara.requests->primed());
        QTest::qWait(150);
        QCOMPARE(announced.count(), 0);

        // Declining is "remove": the request is gone on both sides.
        QVERIFY(runTask(cara.people->removeFriend(dan.uid)));
        QCOMPARE(runTask(dan.people->fetchPublicProfile(cara.uid))->status, QStringLiteral("none"));
        cara.requests->stop();
    }

    // Without a sign-in the calls give their empty or failed result: an empty list, no profile, a
    // text or false. None of them may hang, since runTask waits for the end.
    void signedOutCallsNothing()
    {
        SocialCloudRig nobody(m_cloud.origin());
        QVERIFY(runTask(nobody.people->searchUsers(QStringLiteral("anyone"))).isEmpty());
        QCOMPARE(runTask(nobody.people->fetchPublicProfile(QStringLiteral("u1"))), std::nullopt);
        QCOMPARE(runTask(nobody.people->sendRequestByUid(QStringLiteral("u1"))), QStringLiteral("Sign in first"));
        QVERIFY(!runTask(nobody.people->acceptRequest(QStringLiteral("u1"))));
        auto watch = nobody.people->watchFriends();
        // A signed-out watch still reports once, with an empty list, so whoever shows it can stop
        // waiting. The spy has to be there before start() to catch that signal.
        QSignalSpy changed(watch.get(), &FriendListWatch::changed);
        watch->start();
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(watch->entries().isEmpty());
    }
};

QTEST_GUILESS_MAIN(FriendsOnDevcloudTest)
#include "test_friends_on_devcloud.moc"
