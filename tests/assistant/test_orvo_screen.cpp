// The assistant page's rules: opening with and without history, the queue
// and its order, taking the last question back, new chats, deleting, voice
// questions, replies that arrive after the page closed, and the reply and
// time texts it shows.
#include "orvo_screen_rig.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velstrom;
using namespace velstrom::testing;

class TestOrvoScreen : public QObject {
    Q_OBJECT

    static void seed(OrvoScreenRig &rig, const QStringList &ids, const QString &active)
    {
        // Writes the history straight into the preferences, as an earlier session would have left
        // it, so it has to run before open() reads them.
        OrvoChatSnapshot snapshot;
        int minutes = 0;
        for (const QString &id : ids) {
            OrvoConversation conversation;
            conversation.id = id;
            conversation.title = id;
            // The ids are one minute apart, the first 59 minutes ago and the second 58, so the
            // last id in the list is the newest.
            conversation.createdAt = rig.clock.now().addSecs(-3600 + 60 * ++minutes);
            conversation.updatedAt = conversation.createdAt;
            conversation.messages = {{true, u"question "_s + id, {}}, {false, u"answer "_s + id, {}}};
            // Prepending stores the newest first: ids a, b, c end up as c, b, a.
            snapshot.conversations.prepend(conversation);
        }
        snapshot.activeId = active;
        rig.prefs.setString(OrvoChatStore::preferenceKey, QString::fromUtf8(snapshot.encode()));
    }

private Q_SLOTS:
    void opensOnAGreetingDraftWithoutHistory()
    {
        OrvoScreenRig rig;
        runTask(rig.screen.open());
        QVERIFY(!rig.screen.loading());
        QVERIFY(rig.screen.hasDraft());
        QVERIFY(rig.screen.showWelcome());
        QCOMPARE(rig.shownTexts(), QStringList {OrvoScreenModel::greetingText()});
        // A draft shows its greeting but is not listed in the history until a question is sent.
        QVERIFY(rig.screen.history().isEmpty());
        QCOMPARE(rig.screen.inputHint(), u"Ask Orvo…"_s);
    }

    void threeQuickMessagesAreQueuedAndSentInOrder()
    {
        OrvoScreenRig rig;
        runTask(rig.screen.open());
        rig.type(u"one"_s);
        QVERIFY(rig.screen.sending());
        QVERIFY(rig.screen.waiting());
        QCOMPARE(rig.screen.inputHint(), u"Add to queue…"_s);
        rig.type(u"two"_s);
        rig.type(u"three"_s);
        rig.type(u"four"_s);
        // "one" was sent at once and is not part of the queue; the other three wait for its
        // answer.
        QCOMPARE(rig.screen.queue(), (QStringList {u"two"_s, u"three"_s, u"four"_s}));
        QCOMPARE(rig.screen.inputText(), QString());
        // The index counts from 0 within the queue, so 1 takes out "three".
        rig.screen.removeQueued(1);
        QCOMPARE(rig.screen.queue(), (QStringList {u"two"_s, u"four"_s}));
        // settled() covers the queue too: when it ends, the questions still waiting have been sent
        // and answered.
        runTask(rig.screen.settled());
        QCOMPARE(rig.questionsAsked(), (QStringList {u"one"_s, u"two"_s, u"four"_s}));
        QCOMPARE(rig.shownTexts(),
            (QStringList {OrvoScreenModel::greetingText(), u"one"_s, u"Answer to: one"_s, u"two"_s, u"Answer to: two"_s,
                u"four"_s, u"Answer to: four"_s}));
        // The title comes from the first question and is not changed by later ones.
        QCOMPARE(rig.screen.title(), u"one"_s);
        QCOMPARE(rig.screen.modelLabel(), u"Orvo Test"_s);
        QVERIFY(rig.quests.isDone(OnboardingQuestId::askOrvo));
        // Stored as it is shown, and the history lists it.
        QCOMPARE(rig.store.localState().conversations.size(), 1);
        // The greeting plus three pairs of question and answer.
        QCOMPARE(rig.store.localState().conversations.first().messages.size(), 7);
        QCOMPARE(rig.screen.history().size(), 1);
        QCOMPARE(rig.screen.activity()->steps().last().label, u"Done"_s);
    }

    void takingBackTheOnlyQuestionTurnsTheChatIntoADraft()
    {
        OrvoScreenRig rig;
        runTask(rig.screen.open());
        rig.type(u"  what is up  "_s);
        runTask(rig.screen.settled());
        // Index 0 is the greeting, so the question is at 1.
        QVERIFY(rig.screen.messages().at(1).toMap().value(u"editable"_s).toBool());
        // Takes away the question together with its answer and puts the trimmed question into the
        // input. Just the greeting is left, so the chat becomes a draft and leaves the stored
        // history too.
        rig.screen.editLastUserMessage();
        QVERIFY(rig.screen.hasDraft());
        QVERIFY(rig.screen.editing());
        QCOMPARE(rig.screen.inputHint(), u"Edit & send"_s);
        QCOMPARE(rig.screen.inputText(), u"what is up"_s);
        QCOMPARE(rig.shownTexts(), QStringList {OrvoScreenModel::greetingText()});
        QVERIFY(rig.screen.history().isEmpty());
        QVERIFY(rig.store.localState().conversations.isEmpty());
        // Sending the edit makes it a conversation again.
        rig.screen.send();
        runTask(rig.screen.settled());
        QVERIFY(!rig.screen.editing());
        // One entry, not two: the edited question does not leave a copy of the earlier chat
        // behind.
        QCOMPARE(rig.screen.history().size(), 1);
    }

    void takingBackALaterQuestionKeepsTheConversation()
    {
        OrvoScreenRig rig;
        runTask(rig.screen.open());
        rig.type(u"first"_s);
        runTask(rig.screen.settled());
        rig.type(u"second"_s);
        runTask(rig.screen.settled());
        rig.screen.editLastUserMessage();
        QVERIFY(!rig.screen.hasDraft());
        QCOMPARE(rig.screen.inputText(), u"second"_s);
        QCOMPARE(rig.shownTexts(), (QStringList {OrvoScreenModel::greetingText(), u"first"_s, u"Answer to: first"_s}));
        // Five messages less the last pair leave the greeting, "first" and its answer, and the
        // stored copy is shortened along with the shown one.
        QCOMPARE(rig.store.localState().conversations.first().messages.size(), 3);
    }

    void editingIsNotOfferedWhileSending()
    {
        OrvoScreenRig rig(400);
        runTask(rig.screen.open());
        rig.type(u"slow"_s);
        QVERIFY(!rig.screen.messages().at(1).toMap().value(u"editable"_s).toBool());
        // Called even though the message is not marked editable: the model itself has to refuse,
        // not just the page that hides the button.
        rig.screen.editLastUserMessage();
        QVERIFY(!rig.screen.editing());
        // Lets the question finish before the rig is destroyed.
        runTask(rig.screen.settled());
    }

    void openingKeepsTheActiveConversationOrTheNewest()
    {
        OrvoScreenRig rig;
        seed(rig, {u"a"_s, u"b"_s, u"c"_s}, u"b"_s);
        runTask(rig.screen.open());
        QVERIFY(!rig.screen.hasDraft());
        // "b" was active and stays open although "c" is newer. The history below is still ordered
        // by time, with "c" first.
        QCOMPARE(rig.screen.title(), u"b"_s);
        QCOMPARE(rig.screen.history().first().toMap().value(u"id"_s).toString(), u"c"_s);
        rig.screen.close();

        OrvoScreenRig other;
        // The active id names no stored conversation, so the newest one, "b", is opened, and that
        // choice is also written back to the store.
        seed(other, {u"a"_s, u"b"_s}, u"gone"_s);
        runTask(other.screen.open());
        QCOMPARE(other.screen.title(), u"b"_s);
        QCOMPARE(other.store.localState().activeId, std::optional<QString>(u"b"_s));
    }

    void newChatDeleteAndOpenFromTheDrawer()
    {
        OrvoScreenRig rig;
        seed(rig, {u"a"_s, u"b"_s}, u"b"_s);
        runTask(rig.screen.open());
        QSignalSpy closes(&rig.screen, &OrvoScreenModel::drawerCloseRequested);
        rig.screen.newChat();
        QVERIFY(rig.screen.hasDraft());
        QCOMPARE(rig.screen.title(), u"New chat"_s);
        // While a draft is open, the newest entry is not marked as active.
        QVERIFY(!rig.screen.history().first().toMap().value(u"active"_s).toBool());
        rig.screen.openConversation(u"a"_s);
        QVERIFY(!rig.screen.hasDraft());
        QCOMPARE(rig.screen.title(), u"a"_s);
        QCOMPARE(rig.screen.deletePrompt(u"a"_s), u"“a” will be removed from your history."_s);
        // Deleting the open conversation opens the one that remains; deleting that one as well
        // leaves a draft.
        rig.screen.deleteConversation(u"a"_s);
        QCOMPARE(rig.screen.title(), u"b"_s);
        QVERIFY(!rig.screen.hasDraft());
        rig.screen.deleteConversation(u"b"_s);
        QVERIFY(rig.screen.hasDraft());
        QVERIFY(rig.store.localState().conversations.isEmpty());
        // This matches the four calls that change the shown chat: newChat, openConversation and
        // the two deletions.
        QCOMPARE(closes.count(), 4);
    }

    void aVoiceQuestionStartsANewChatEvenWithAnotherOneOpen()
    {
        OrvoScreenRig rig;
        seed(rig, {u"a"_s}, u"a"_s);
        runTask(rig.screen.open(u"  what's the weather  "_s));
        runTask(rig.screen.settled());
        // "a" was the active conversation, yet the question gets a chat of its own, so there are
        // two. The question is trimmed before it is sent and used as title.
        QCOMPARE(rig.screen.history().size(), 2);
        QCOMPARE(rig.screen.title(), u"what's the weather"_s);
        QCOMPARE(rig.questionsAsked(), QStringList {u"what's the weather"_s});

        // Handed over while the page is open.
        rig.screen.ask(u"second question"_s);
        runTask(rig.screen.settled());
        QCOMPARE(rig.screen.history().size(), 3);
        QCOMPARE(rig.screen.title(), u"second question"_s);
    }

    void aReplyAfterThePageClosedStillReachesTheStoredQuestion()
    {
        OrvoScreenRig rig(200);
        runTask(rig.screen.open());
        rig.type(u"are you there"_s);
        rig.screen.close();
        // Closing ends the sending state at once, while the answer is still to come.
        QVERIFY(!rig.screen.sending());
        // The third message, after greeting and question, is the late reply. value(0) gives an
        // empty conversation when the list is empty, where first() would not be allowed, so
        // polling can begin before anything is stored.
        QTRY_COMPARE_WITH_TIMEOUT(rig.store.localState().conversations.value(0).messages.size(), 3, 3000);
        QCOMPARE(rig.store.localState().conversations.first().messages.last().text, u"Answer to: are you there"_s);
    }

    void relativeTimes_data()
    {
        // The column type must match the values exactly, which is why the rows wrap their numbers
        // in qint64.
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << qint64(59) << u"Just now"_s;
        QTest::newRow("minutes") << qint64(60 * 59) << u"59m ago"_s;
        QTest::newRow("hours") << qint64(3600 * 23) << u"23h ago"_s;
        QTest::newRow("days") << qint64(86400 * 6) << u"6d ago"_s;
        // The other rows sit just below the point where the next unit takes over. Seven full days
        // switch to the date: March 1 less seven days is February 22, written month first.
        QTest::newRow("a week: the date") << qint64(86400 * 7) << u"2/22/2026"_s;
    }

    void relativeTimes()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 3, 1), QTime(10, 0));
        QCOMPARE(OrvoScreenModel::relativeTime(now.addSecs(-secondsAgo), now), text);
    }

    void repliesDrawOnlyTextAndLinks()
    {
        // Emphasis is kept, while "<" becomes an entity and the bracket after "!" is escaped, so
        // neither the tag nor the image syntax takes effect.
        const QString markdown = OrvoScreenModel::replyMarkdown(u"**hi** <img src=x> ![p](http://h/p.png)"_s,
            {{u"Docs [v2]"_s, u"https://example.com/a b"_s}, {u"Local"_s, u"file:///etc/passwd"_s}});
        QVERIFY(markdown.startsWith(u"**hi** &lt;img src=x> !\\[p](http://h/p.png)"_s));
        // Brackets in a source's name are escaped so that they cannot end the link text early, and
        // the blank in its address is encoded. The source with a file address is left out.
        QVERIFY(markdown.contains(u"- [Docs \\[v2\\]](https://example.com/a%20b)"_s));
        QVERIFY(!markdown.contains(u"file://"_s));
        OrvoScreenRig rig;
        // openLink() returns false for these two schemes, so the rule also holds for a link that
        // does not come from the source list.
        QVERIFY(!rig.screen.openLink(u"file:///etc/passwd"_s));
        QVERIFY(!rig.screen.openLink(u"javascript:alert(1)"_s));
    }
};

// The screen model is driven directly, without a window, so a core application is enough to run
// its timers and replies.
QTEST_GUILESS_MAIN(TestOrvoScreen)
#include "test_orvo_screen.moc"
