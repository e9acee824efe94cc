// The chat history against the development cloud: pushes collapsed after a
// quiet spell and trimmed; two desktops of one account converging, also when
// both change different conversations at once; a broken cloud document never
// overwriting local conversations; loading and pruning.
#include "fixtures/dev_cloud_admin.h"
#include "fixtures/dev_cloud_process.h"
#include "orvo_store_rig.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace velstrom;
using namespace velstrom::testing;

namespace {
// A fixed base keeps the time order the same on each run; the tests shift it with addSecs, so a
// larger offset means a newer conversation.
const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(10, 0));

// Sorting makes comparisons depend on which ids the cloud holds and not on their order. A document
// without the field gives an empty list.
QStringList cloudIds(const QVariantMap &fields)
{
    QStringList ids;
    for (const QVariant &entry : fields.value(QStringLiteral("conversations")).toList())
        ids << entry.toMap().value(QStringLiteral("id")).toString();
    ids.sort();
    return ids;
}
} // namespace

// All tests share one cloud process. Those that reach the cloud sign up through orvoEmail() first
// and address their document by the uid of that account.
class TestOrvoChatStoreOnDevCloud : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    // Stays null until initTestCase has started the process, because it is built from that
    // process's origin.
    std::unique_ptr<DevCloudAdmin> m_admin;

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here returns before m_admin is built, and Qt Test then skips the test
        // functions, so none of them meets the null pointer.
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        m_admin = std::make_unique<DevCloudAdmin>(m_cloud.origin());
    }

    void savesCollapseIntoOneTrimmedPush()
    {
        OrvoDesktop pc(m_cloud.origin());
        pc.signUp(orvoEmail());
        QSignalSpy pushes(&pc.store, &OrvoChatStore::pushed);
        QSignalSpy revisions(&pc.store, &OrvoChatStore::revisionChanged);
        OrvoChatSnapshot snapshot;
        snapshot.conversations = {orvoConversation(QStringLiteral("a"), kBase, QStringLiteral("first"))};
        pc.store.save(snapshot);
        // An empty question with its message removed leaves just Orvo's greeting, which counts as
        // an empty conversation although it is the newest of the three.
        OrvoConversation greeting = orvoConversation(QStringLiteral("draft"), kBase.addSecs(60), QString());
        greeting.messages.removeLast();
        snapshot.conversations.prepend(greeting);
        snapshot.conversations.append(orvoConversation(QStringLiteral("b"), kBase.addSecs(-60), QStringLiteral("2")));
        // The active id names the conversation that trimming drops, so the pushed document has to
        // fall back to the newest one left: "a" at kBase, ahead of "b" one minute earlier.
        snapshot.activeId = QStringLiteral("draft");
        pc.store.save(snapshot);
        // Each save reports a revision at once, before a push has happened.
        QCOMPARE(revisions.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(pushes.count(), 1, 5000);
        // Five times the rig's push delay of 30 ms, long enough for a second push to show itself
        // if the two saves had not been collapsed.
        QTest::qWait(150);
        QCOMPARE(pushes.count(), 1);
        const QVariantMap cloud = m_admin->readDocument(pc.path());
        QCOMPARE(cloudIds(cloud), (QStringList {u"a"_s, u"b"_s}));
        QCOMPARE(cloud.value(QStringLiteral("activeId")).toString(), QStringLiteral("a"));
        QVERIFY(cloud.contains(QStringLiteral("syncedAt")));
        // The same history again is not sent again.
        pc.store.save(snapshot);
        QTest::qWait(200);
        QCOMPARE(pushes.count(), 1);
    }

    void twoDesktopsOfOneAccountConverge()
    {
        const QString email = orvoEmail();
        OrvoDesktop first(m_cloud.origin());
        first.signUp(email);
        OrvoDesktop second(m_cloud.origin());
        second.signIn(email);
        first.store.startCloudSync();
        second.store.startCloudSync();
        // Both listeners must be up before the first save, so that the change below meets a
        // desktop that is already listening.
        QTRY_VERIFY(first.store.listening() && second.store.listening());

        OrvoChatSnapshot typed;
        typed.conversations = {orvoConversation(QStringLiteral("a"), kBase, QStringLiteral("typed on the first"))};
        first.store.save(typed);
        QTRY_COMPARE_WITH_TIMEOUT(second.localIds(), QStringList {u"a"_s}, 5000);

        // Both change different conversations at once: each keeps the other's.
        OrvoChatSnapshot onFirst = first.store.localState();
        onFirst.conversations.prepend(orvoConversation(QStringLiteral("b"), kBase.addSecs(60), QStringLiteral("b")));
        // Both snapshots are taken before either is saved: the first holds a and b, the second a
        // and c. A push that replaced the document instead of merging would lose b or c.
        OrvoChatSnapshot onSecond = second.store.localState();
        onSecond.conversations.prepend(orvoConversation(QStringLiteral("c"), kBase.addSecs(120), QStringLiteral("c")));
        first.store.save(onFirst);
        second.store.save(onSecond);
        const QStringList all {u"a"_s, u"b"_s, u"c"_s};
        QTRY_COMPARE_WITH_TIMEOUT(first.localIds(), all, 8000);
        QTRY_COMPARE_WITH_TIMEOUT(second.localIds(), all, 8000);
        // The macro evaluates its expression again on each try, so the document is read afresh
        // until it holds all three.
        QTRY_COMPARE_WITH_TIMEOUT(cloudIds(m_admin->readDocument(first.path())), all, 8000);
    }

    void aBrokenCloudDocumentNeverOverwritesLocalConversations()
    {
        OrvoDesktop pc(m_cloud.origin());
        pc.signUp(orvoEmail());
        OrvoChatSnapshot local;
        local.conversations = {orvoConversation(QStringLiteral("mine"), kBase, QStringLiteral("keep me")),
            orvoConversation(QStringLiteral("dup"), kBase.addSecs(-60), QStringLiteral("local copy"))};
        local.activeId = QStringLiteral("mine");
        // Writing the preference directly bypasses save(), so the history is in place without a
        // push of its own that could replace the broken document.
        pc.prefs.setString(OrvoChatStore::preferenceKey, QString::fromUtf8(local.encode()));

        // Not a list at all.
        m_admin->writeDocument(pc.path(), {{QStringLiteral("conversations"), QStringLiteral("garbage")}});
        QCOMPARE(pc.localIds(), (QStringList {u"dup"_s, u"mine"_s}));
        OrvoChatSnapshot loaded = runTask(pc.store.load());
        QCOMPARE(loaded.conversations.size(), 2);

        // 10,000 old conversations, broken entries, duplicates and unknown fields.
        QVariantList many;
        // These carry a date in 2020, so they are older than both local conversations and must
        // lose to them when the merged list is cut.
        for (int i = 0; i < 10000; ++i) {
            many.append(QVariantMap {{QStringLiteral("id"), QStringLiteral("old%1").arg(i)},
                {QStringLiteral("updatedAt"), QStringLiteral("2020-01-01T00:00:00.000")},
                {QStringLiteral("messages"),
                    QVariantList {QVariantMap {{QStringLiteral("isUser"), true}, {QStringLiteral("text"), u"x"_s}}}}});
        }
        many.append(QStringLiteral("not a map"));
        // Same id as a local conversation but an older date, with a number as title and a message
        // without text. The local copy has to win whole.
        many.append(QVariantMap {{QStringLiteral("id"), QStringLiteral("dup")},
            {QStringLiteral("updatedAt"), QStringLiteral("2019-01-01T00:00:00.000")}, {QStringLiteral("title"), 5},
            {QStringLiteral("messages"), QVariantList {QVariantMap {{QStringLiteral("isUser"), true}}}},
            {QStringLiteral("unknown"), QVariantMap {{QStringLiteral("deep"), 1}}}});
        // Checking the status proves that the broken document was really stored; otherwise the
        // merge below would pass without having met it.
        QCOMPARE(
            m_admin->writeDocument(pc.path(), {{QStringLiteral("conversations"), many}, {u"activeId"_s, 42}}).status,
            200);
        QSignalSpy revisions(&pc.store, &OrvoChatStore::revisionChanged);
        pc.store.startCloudSync();
        QTRY_VERIFY_WITH_TIMEOUT(revisions.count() >= 1, 8000);
        const OrvoChatSnapshot merged = pc.store.localState();
        // Two local conversations and 78 of the old ones make up the limit of 80. The local two
        // lead because they are newer.
        QCOMPARE(merged.conversations.size(), 80);
        QCOMPARE(merged.conversations.at(0).id, QStringLiteral("mine"));
        QCOMPARE(merged.conversations.at(1).id, QStringLiteral("dup"));
        QCOMPARE(merged.conversations.at(1).messages.last().text, QStringLiteral("local copy"));
        // The cloud's activeId is the number 42, which names no conversation, so the local choice
        // stays.
        QCOMPARE(merged.activeId, std::optional<QString>(u"mine"_s));
        loaded = runTask(pc.store.load());
        QCOMPARE(loaded.conversations.at(0).id, QStringLiteral("mine"));
        pc.store.stopCloudSync();
    }

    void loadMergesTheCloudQuietly()
    {
        OrvoDesktop pc(m_cloud.origin());
        pc.signUp(orvoEmail());
        OrvoChatSnapshot cloud;
        cloud.conversations = {orvoConversation(QStringLiteral("remote"), kBase, QStringLiteral("from elsewhere"))};
        m_admin->writeDocument(pc.path(), cloud.toJson().toVariantMap());
        OrvoChatSnapshot local;
        local.conversations = {orvoConversation(QStringLiteral("here"), kBase.addSecs(5), QStringLiteral("here"))};
        pc.prefs.setString(OrvoChatStore::preferenceKey, QString::fromUtf8(local.encode()));
        QSignalSpy revisions(&pc.store, &OrvoChatStore::revisionChanged);
        const OrvoChatSnapshot loaded = runTask(pc.store.load());
        QCOMPARE(loaded.conversations.size(), 2);
        // localIds() reads the stored state, so this shows that load() wrote the merge back and
        // did not merely return it.
        QCOMPARE(pc.localIds(), (QStringList {u"here"_s, u"remote"_s}));
        QCOMPARE(revisions.count(), 0);
        // No push is scheduled even though the cloud document still lacks "here".
        QVERIFY(!pc.store.pushScheduled());
        QCOMPARE(runTask(pc.store.load(false)).conversations.size(), 2);
    }

    void pruningRemovesOnlyAnEmptyActiveConversation()
    {
        OrvoDesktop pc(m_cloud.origin());
        OrvoConversation greeting = orvoConversation(QStringLiteral("g"), kBase.addSecs(60), QString());
        greeting.messages.removeLast();
        OrvoChatSnapshot stored;
        stored.conversations = {greeting, orvoConversation(QStringLiteral("a"), kBase, QStringLiteral("a"))};
        stored.activeId = QStringLiteral("a");
        pc.prefs.setString(OrvoChatStore::preferenceKey, QString::fromUtf8(stored.encode()));
        // "g" is empty but not active, so it stays. The second call below finds it active and
        // removes it, and "a" becomes the active one.
        pc.store.pruneEmptyActiveChat();
        QCOMPARE(pc.localIds(), (QStringList {u"a"_s, u"g"_s}));
        stored.activeId = QStringLiteral("g");
        pc.prefs.setString(OrvoChatStore::preferenceKey, QString::fromUtf8(stored.encode()));
        pc.store.pruneEmptyActiveChat();
        QCOMPARE(pc.localIds(), QStringList {u"a"_s});
        QCOMPARE(pc.store.localState().activeId, std::optional<QString>(u"a"_s));
        // Text that is not valid JSON reads as an empty history instead of failing.
        pc.prefs.setString(OrvoChatStore::preferenceKey, QStringLiteral("{broken"));
        QVERIFY(pc.store.localState().conversations.isEmpty());
    }
};

// Timers and network replies need an event loop but no display, so a core application is enough.
// The moc include below is needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestOrvoChatStoreOnDevCloud)
#include "test_orvo_chat_store_on_devcloud.moc"
