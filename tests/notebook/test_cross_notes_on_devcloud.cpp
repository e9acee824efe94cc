// Notebook sync against the development cloud: pushes after a quiet spell,
// collapsed and never repeated; loading with its local and cloud rules;
// received changes merged and never pushed back; two desktops of one account
// converging; the score rule when both edit one notebook; the save before
// sign-out; and the document's owner-only rule.
#include "cloud/cloud_error.h"
#include "fixtures/dev_cloud_admin.h"
#include "fixtures/dev_cloud_process.h"
#include "notebook_cloud_rig.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace velstrom;
using namespace velstrom::testing;

namespace {

// All books share one modified time, so in these tests it is the cards' times that set two copies
// with the same id apart.
QJsonObject book(const char *id, const char *title, const QJsonArray &cards = {})
{
    return QJsonObject {{QStringLiteral("id"), QString::fromUtf8(id)},
        {QStringLiteral("title"), QString::fromUtf8(title)},
        {QStringLiteral("coverColor"), NotebookModels::coverPalette.at(0)},
        {QStringLiteral("modified"), QStringLiteral("2026-03-01T10:00:00.000000")}, {QStringLiteral("notes"), cards}};
}

// The modified time is left to the caller because it decides which copy wins a merge.
QJsonObject textCard(const char *id, const char *content, const QString &modified)
{
    return QJsonObject {{QStringLiteral("id"), QString::fromUtf8(id)}, {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("title"), QString()}, {QStringLiteral("content"), QString::fromUtf8(content)},
        {QStringLiteral("order"), 1}, {QStringLiteral("modified"), modified}};
}

// Sorted, so a comparison does not depend on the order of notebooks; expected lists must be
// written in sorted order too.
QStringList titlesOf(const QJsonArray &list)
{
    QStringList titles;
    for (const QJsonValue &value : list)
        titles << value.toObject().value(QStringLiteral("title")).toString();
    titles.sort();
    return titles;
}

// A missing card and a card with no content both give an empty string, so compare against text
// that is not empty.
QString cardContent(const QJsonObject &notebook, const QString &cardId)
{
    for (const QJsonValue &card : notebook.value(QStringLiteral("notes")).toArray()) {
        if (card.toObject().value(QStringLiteral("id")).toString() == cardId)
            return card.toObject().value(QStringLiteral("content")).toString();
    }
    return {};
}

} // namespace

class TestCrossNotesOnDevCloud : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    // Created in initTestCase(), as the origin is taken from the started process.
    std::unique_ptr<DevCloudAdmin> m_admin;

    // Reads through the admin access instead of a desktop's session, so it also works after a
    // sign-out and for another account's document.
    QJsonArray cloudNotebooks(const QString &path)
    {
        return QJsonArray::fromVariantList(m_admin->readDocument(path).value(QStringLiteral("notebooks")).toList());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When this fails, QtTest runs none of the test functions, so none of them meets a null
        // m_admin.
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        m_admin = std::make_unique<DevCloudAdmin>(m_cloud.origin());
    }

    // The three saves follow each other without a turn of the event loop, well inside the 30 ms
    // push delay. One push goes out and it carries the last list, "three".
    void savesCollapseIntoOnePushAndTheSameListIsNotSentTwice()
    {
        NotebookDesktop pc(m_cloud.origin());
        pc.signUp(notebookEmail());
        QSignalSpy pushes(&pc.store, &CrossNotesStore::pushed);
        pc.store.save({book("a", "one")});
        pc.store.save({book("a", "two")});
        pc.store.save({book("a", "three")});
        QVERIFY(pc.store.pushScheduled());
        QTRY_COMPARE(pushes.size(), 1);
        QCOMPARE(titlesOf(cloudNotebooks(pc.path())), QStringList {u"three"_s});
        // Kept as a mark of the first write, so that a second write can be noticed in the document
        // itself and not just by the signal.
        const QVariant syncedAt = m_admin->readDocument(pc.path()).value(QStringLiteral("syncedAt"));
        QVERIFY(syncedAt.toDateTime().isValid());

        // The same list again: the timer runs out, nothing is written.
        pc.store.save({book("a", "three")});
        QTRY_VERIFY(!pc.store.pushScheduled());
        // Five times the 30 ms push delay, which gives an unwanted push time to show up.
        QTest::qWait(150);
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(m_admin->readDocument(pc.path()).value(QStringLiteral("syncedAt")), syncedAt);
    }

    // The steps build on each other. Local lists are put straight into the preferences, since
    // store.save() would schedule a push and change the cloud side that later steps compare with.
    void loadingFollowsTheLocalAndCloudRulesAndNeverWritesTheCloud()
    {
        NotebookDesktop pc(m_cloud.origin());
        pc.signUp(notebookEmail());
        // The two times differ by one day: a card at t2 outranks the same card at t1.
        const QString t1 = QStringLiteral("2026-03-01T10:00:00.000000");
        const QString t2 = QStringLiteral("2026-03-02T10:00:00.000000");
        // Nothing in the cloud: the local copy as it is.
        pc.prefs.setString(CrossNotesStore::preferenceKey, QStringLiteral(R"([{"id":"l","title":"local"}])"));
        QCOMPARE(titlesOf(runTask(pc.store.load())), QStringList {u"local"_s});

        // Nothing local: the cloud copy, now also the local one.
        const QJsonArray cloud {book("c", "cloud", {textCard("x", "from cloud", t1)})};
        // From here on the cloud holds notebook "c" with card "x" at t1; no later step writes to
        // it.
        m_admin->writeDocument(pc.path(), {{QStringLiteral("notebooks"), cloud.toVariantList()}});
        pc.prefs.setString(CrossNotesStore::preferenceKey, QStringLiteral("[]"));
        QCOMPARE(titlesOf(runTask(pc.store.load())), QStringList {u"cloud"_s});
        QCOMPARE(titlesOf(pc.local()), QStringList {u"cloud"_s});

        // Both: merged by score and stored locally; the cloud keeps what it had.
        const QJsonArray local {book("c", "local edit", {textCard("x", "newer", t2)}), book("l2", "only here")};
        // Notebook "c" exists on both sides. Its local card "x" is from 2 March and the cloud's
        // from 1 March, so the local copy wins and the title "cloud" disappears. "l2" has no
        // counterpart and is kept.
        pc.prefs.setString(CrossNotesStore::preferenceKey, QString::fromUtf8(QJsonDocument(local).toJson()));
        QCOMPARE(titlesOf(runTask(pc.store.load())), (QStringList {u"local edit"_s, u"only here"_s}));
        QCOMPARE(titlesOf(pc.local()), (QStringList {u"local edit"_s, u"only here"_s}));
        QCOMPARE(titlesOf(cloudNotebooks(pc.path())), QStringList {u"cloud"_s});

        // Equal scores: the cloud's copy wins.
        const QJsonArray tied {book("c", "tied local", {textCard("x", "same time", t1)})};
        // Card "x" now has t1 on both sides. The result is the cloud's title, which also relies on
        // the merge above not having been pushed.
        pc.prefs.setString(CrossNotesStore::preferenceKey, QString::fromUtf8(QJsonDocument(tied).toJson()));
        QCOMPARE(titlesOf(runTask(pc.store.load())), QStringList {u"cloud"_s});

        // Signed out: the local copy only.
        pc.prefs.setString(CrossNotesStore::preferenceKey, QString::fromUtf8(QJsonDocument(local).toJson()));
        runTask(pc.account.signOut());
        QCOMPARE(titlesOf(runTask(pc.store.load())), (QStringList {u"local edit"_s, u"only here"_s}));
    }

    // Two people sharing one computer: each account's notebooks stay its own,
    // locally and in the cloud, and come back after the other one's session.
    void anotherAccountOnThisComputerNeverGetsTheseNotebooks()
    {
        // One rig plays both people, so the two sessions share a preference file and a store.
        NotebookDesktop pc(m_cloud.origin());
        const QString first = notebookEmail();
        pc.signUp(first);
        // path() follows the account signed in at the moment, so the first one's path is kept for
        // the check at the end.
        const QString firstPath = pc.path();
        runTask(pc.store.load());
        pc.store.save({book("mine", "first's diary")});
        // Waits for the push, so the diary is in the cloud before the session that may write it
        // ends.
        runTask(pc.store.pushPending());
        runTask(pc.account.signOut());

        pc.signUp(notebookEmail());
        // The same preference file has just served the first account, yet the second must start
        // with an empty list.
        QVERIFY(runTask(pc.store.load()).isEmpty());
        pc.store.save({book("theirs", "second's list")});
        runTask(pc.store.pushPending());
        QCOMPARE(titlesOf(cloudNotebooks(pc.path())), QStringList {u"second's list"_s});
        runTask(pc.account.signOut());

        pc.signIn(first);
        // The diary must return after the second session, and the cloud check shows that the
        // second list did not end up in the first account's document.
        QCOMPARE(titlesOf(runTask(pc.store.load())), QStringList {u"first's diary"_s});
        QCOMPARE(titlesOf(cloudNotebooks(firstPath)), QStringList {u"first's diary"_s});
    }

    void receivedChangesAreMergedAndNeverPushedBack()
    {
        const QString email = notebookEmail();
        NotebookDesktop a(m_cloud.origin());
        NotebookDesktop b(m_cloud.origin());
        // The order matters: A creates the account that B then signs in to.
        a.signUp(email);
        b.signIn(email);
        b.store.save({book("b", "from b")});
        // The spy may be created after save(), because the push waits for a timer and no events
        // are handled in between.
        QSignalSpy bPushes(&b.store, &CrossNotesStore::pushed);
        QTRY_COMPARE(bPushes.size(), 1);

        a.store.startCloudSync();
        QSignalSpy aRevisions(&a.store, &CrossNotesStore::revisionChanged);
        QSignalSpy aPushes(&a.store, &CrossNotesStore::pushed);
        QTRY_COMPARE(aRevisions.size(), 1);
        QCOMPARE(titlesOf(a.local()), QStringList {u"from b"_s});
        // Storing a received list must not schedule a push, or two desktops would keep sending
        // each other the same notebooks.
        QVERIFY(!a.store.pushScheduled());
        // Spans about five listen intervals of 40 ms, so the unchanged document has several
        // chances to come in again, and more than six push delays of 30 ms.
        QTest::qWait(200);
        QCOMPARE(aPushes.size(), 0);
        QCOMPARE(aRevisions.size(), 1); // the same document again changes nothing
        a.store.stopCloudSync();
        QVERIFY(!a.store.listening());
    }

    // Goes through the screens, so the delayed save, the push, the listener and the merge all take
    // part on both sides.
    void twoDesktopsEditingDifferentNotebooksConverge()
    {
        const QString email = notebookEmail();
        NotebookDesktop a(m_cloud.origin());
        NotebookDesktop b(m_cloud.origin());
        a.signUp(email);
        b.signIn(email);
        a.screen.setShown(true);
        b.screen.setShown(true);
        // Editing starts once both loads are done, so the new notebooks are not mixed up with the
        // initial list.
        QTRY_VERIFY(!a.screen.loading() && !b.screen.loading());

        a.screen.createNotebook();
        const QString aBook = a.screen.openNotebookId();
        a.screen.addCard(QStringLiteral("text"));
        // Typing comes after the card exists on both desktops; on one frozen
        // instant the empty card and the typed one would score alike and the
        // stale empty copy coming back through the cloud would win the tie.
        a.clock.advance(5);
        a.screen.setEditorBody(QStringLiteral("written on A"));
        b.clock.advance(7);
        b.screen.createNotebook();
        const QString bBook = b.screen.openNotebookId();
        // Each desktop makes its id on its own. With equal ids the merge would treat the two
        // notebooks as copies of one and keep a single winner.
        QVERIFY(aBook != bBook);
        b.screen.addCard(QStringLiteral("checklist"));
        b.clock.advance(5);
        b.screen.setRowText(0, QStringLiteral("written on B"));

        // Polled until true, so it has to cope with half-arrived data. QJsonArray::at() gives an
        // undefined value when the index is out of range, and the chain then ends in an empty
        // string: the check is false and is tried again. It asks for the typed text as well as the
        // notebooks, because an empty card may arrive before its text.
        const auto converged = [&] {
            return !a.localNotebook(bBook).isEmpty() && !b.localNotebook(aBook).isEmpty() && !a.screen.savePending()
                && !b.screen.savePending()
                && cardContent(b.localNotebook(aBook), a.screen.openCardId()) == QStringLiteral("written on A")
                && !a.localNotebook(bBook).value(QStringLiteral("notes")).toArray().isEmpty()
                && a.localNotebook(bBook)
                       .value(QStringLiteral("notes"))
                       .toArray()
                       .at(0)
                       .toObject()
                       .value(QStringLiteral("items"))
                       .toArray()
                       .at(0)
                       .toObject()
                       .value(QStringLiteral("text"))
                       .toString()
                == QStringLiteral("written on B");
        };
        // Allows more than the usual five seconds of QTRY_VERIFY, since the edits cross in both
        // directions through several delays.
        QTRY_VERIFY_WITH_TIMEOUT(converged(), 10000);
        // Both screens show both notebooks.
        QTRY_COMPARE(a.screen.rail()->count(), 2);
        // The rails are waited for separately: the stored copy can be complete before the screen
        // has taken it over.
        QTRY_COMPARE(b.screen.rail()->count(), 2);
        // Hiding stops the screens while both rigs still exist; their destructors then finish the
        // calls left open.
        a.screen.setShown(false);
        b.screen.setShown(false);
    }

    void theSameNotebookEditedOnBothResolvesByScore()
    {
        const QString email = notebookEmail();
        NotebookDesktop a(m_cloud.origin());
        NotebookDesktop b(m_cloud.origin());
        a.signUp(email);
        b.signIn(email);
        a.screen.setShown(true);
        QTRY_VERIFY(!a.screen.loading());
        a.screen.createNotebook();
        const QString shared = a.screen.openNotebookId();
        a.screen.addCard(QStringLiteral("text"));
        const QString card = a.screen.openCardId();
        a.screen.setEditorBody(QStringLiteral("first draft"));
        QTRY_VERIFY(!a.screen.savePending());
        // B is shown only after the draft is in the cloud, so its first load brings the shared
        // notebook and both start from the same text.
        QTRY_COMPARE(cardContent(cloudNotebooks(a.path()).at(0).toObject(), card), QStringLiteral("first draft"));

        b.screen.setShown(true);
        QTRY_VERIFY(!b.screen.loading());
        // B never opened a notebook by hand; after loading, the shared one is already open.
        QCOMPARE(b.screen.openNotebookId(), shared);
        b.screen.openCard(card);
        QCOMPARE(b.screen.editorBody(), QStringLiteral("first draft"));

        // Both edit the card; B's edit is a minute later, so B's copy scores higher.
        a.clock.advance(1000);
        // Each rig has its own clock, started at the real time a moment apart. After moving on 1
        // second and 60 seconds, B's edit is about 59 seconds later than A's.
        b.clock.advance(60'000);
        a.screen.setEditorBody(QStringLiteral("A's version"));
        b.screen.setEditorBody(QStringLiteral("B's version"));
        // Which push arrives first is left open; the score has to give the same winner on both
        // desktops. "A's version" is dropped, not joined with B's text.
        const auto settled = [&] {
            return cardContent(a.localNotebook(shared), card) == QStringLiteral("B's version")
                && cardContent(b.localNotebook(shared), card) == QStringLiteral("B's version");
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        // A's editor follows the stored card.
        QTRY_COMPARE(a.screen.editorBody(), QStringLiteral("B's version"));
        a.screen.setShown(false);
        b.screen.setShown(false);
    }

    void signingOutPushesWhatWasJustTyped()
    {
        NotebookDesktop pc(m_cloud.origin());
        pc.signUp(notebookEmail());
        pc.screen.setShown(true);
        QTRY_VERIFY(!pc.screen.loading());
        pc.screen.createNotebook();
        pc.screen.addCard(QStringLiteral("text"));
        const QString card = pc.screen.openCardId();
        pc.screen.setEditorBody(QStringLiteral("typed just before signing out"));
        // No events have been handled since the typing, so the 40 ms save delay is still running
        // and the text has not reached the store.
        QVERIFY(pc.screen.savePending());
        // Taken while signed in, because path() is built from the current uid.
        const QString path = pc.path();
        // The flush has to finish first: the push needs the session that signOut() ends. It covers
        // both the delayed save and the push that follows it.
        runTask(pc.screen.flushBeforeSignOut());
        runTask(pc.account.signOut());
        QCOMPARE(
            cardContent(cloudNotebooks(path).at(0).toObject(), card), QStringLiteral("typed just before signing out"));
        // Signed out, the store stops listening and keeps the copy locally.
        pc.screen.setShown(false);
        QVERIFY(!pc.store.listening());
        QCOMPARE(cardContent(pc.local().at(0).toObject(), card), QStringLiteral("typed just before signing out"));
    }

    void leavingThePageSendsAWaitingPush()
    {
        NotebookDesktop pc(m_cloud.origin());
        pc.signUp(notebookEmail());
        pc.screen.setShown(true);
        QTRY_VERIFY(!pc.screen.loading());
        pc.screen.createNotebook();
        pc.screen.addCard(QStringLiteral("text"));
        pc.screen.setEditorBody(QStringLiteral("left at once"));
        // No event loop has run since the edits, so this spy misses no push even though it is
        // created after them.
        QSignalSpy pushes(&pc.store, &CrossNotesStore::pushed);
        // Hiding has to save the delayed text first and then send it, without waiting for either
        // timer.
        pc.screen.setShown(false);
        // Accepts more than one push, as the check is that the text arrives, not how many requests
        // it takes.
        QTRY_VERIFY(pushes.size() >= 1);
        // The card's id is read from the local copy, so the check also needs the card to have been
        // stored on this desktop.
        QCOMPARE(cardContent(cloudNotebooks(pc.path()).at(0).toObject(),
                     pc.local()
                         .at(0)
                         .toObject()
                         .value(QStringLiteral("notes"))
                         .toArray()
                         .at(0)
                         .toObject()
                         .value(QStringLiteral("id"))
                         .toString()),
            QStringLiteral("left at once"));
    }

    void onlyTheOwnerReachesTheDocument()
    {
        NotebookDesktop owner(m_cloud.origin());
        owner.signUp(notebookEmail());
        owner.store.save({book("p", "private")});
        QSignalSpy pushes(&owner.store, &CrossNotesStore::pushed);
        // The document has to exist before the other account tries it, so that the refusals below
        // concern an existing document.
        QTRY_COMPARE(pushes.size(), 1);
        QCOMPARE(runTask(owner.documents.get(owner.path())).exists, true);

        NotebookDesktop other(m_cloud.origin());
        other.signUp(notebookEmail());
        try {
            // The path is the owner's, but the request goes through the other desktop's session.
            // QFAIL is reached only if the call returns without throwing.
            runTask(other.documents.get(owner.path()));
            QFAIL("another account read the notebooks");
        } catch (const CloudError &error) {
            QCOMPARE(error.code(), QStringLiteral("permission-denied"));
        }
        try {
            // Tries to write an empty list, so a write that got through would also show in the
            // last check, where "private" would be gone.
            runTask(other.documents.setMerge(owner.path(), {{QStringLiteral("notebooks"), QVariantList()}}));
            QFAIL("another account wrote the notebooks");
        } catch (const CloudError &error) {
            QCOMPARE(error.code(), QStringLiteral("permission-denied"));
        }
        QCOMPARE(titlesOf(cloudNotebooks(owner.path())), QStringList {u"private"_s});
    }
};

// Starts a QCoreApplication, which is enough because the screen is used here as a model without a
// window. The moc include below is needed as the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCrossNotesOnDevCloud)
#include "test_cross_notes_on_devcloud.moc"
