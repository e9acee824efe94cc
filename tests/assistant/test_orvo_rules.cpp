// Orvo's rules that need no peer: the local answers, the activity trail with
// its detection and phases, and the history's titles, merge, trim and removal.
#include "assistant/orvo_activity_controller.h"
#include "assistant/orvo_conversation.h"
#include "assistant/orvo_local_fallback.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velstrom;

namespace {

// Fixed, so that expected orders and fallback dates do not depend on when the tests run.
const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(10, 0));

// Minutes after kBase set updatedAt, the time that merge and trim order by, so a larger number is
// newer. Without the user message just the greeting is left, and the conversation counts as empty.
OrvoConversation conversation(const QString &id, int minutes, bool withUserMessage = true)
{
    OrvoConversation result;
    result.id = id;
    result.title = id;
    result.createdAt = kBase;
    result.updatedAt = kBase.addSecs(minutes * 60);
    result.messages.append(OrvoStoredMessage {false, QStringLiteral("Hey — I'm Orvo"), {}});
    if (withUserMessage)
        result.messages.append(OrvoStoredMessage {true, QStringLiteral("question of ") + id, {}});
    return result;
}

// Keeps the order of the snapshot, since the merge test checks the sequence as well as the
// members.
QStringList idsOf(const OrvoChatSnapshot &snapshot)
{
    QStringList ids;
    for (const OrvoConversation &c : snapshot.conversations)
        ids << c.id;
    return ids;
}

QStringList labelsOf(const OrvoActivityController &controller)
{
    QStringList labels;
    for (const OrvoActivityStep &step : controller.steps())
        labels << step.label;
    return labels;
}

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name with _data at its end;
// QFETCH reads the columns by name and type, so both sides must agree.
class TestOrvoRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void localAnswers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonObject>("stats");
        QTest::addColumn<QString>("answer"); // "-": none

        // There is no GPU temperature here on purpose: the GPU row expects "--" in its place. The
        // mix of whole and fractional numbers checks that 16 is printed without decimals and 40.5
        // keeps its one.
        const QJsonObject stats {{QStringLiteral("cpu"), 12}, {QStringLiteral("cpu_temp"), 55},
            {QStringLiteral("ram"), 40.5}, {QStringLiteral("ram_used"), 6.5}, {QStringLiteral("ram_total"), 16},
            {QStringLiteral("gpu_usage"), 3}};
        const QJsonObject none;
        // Blanks alone get no reply at all, which is different from the busy text that an
        // unmatched question gets.
        QTest::newRow("empty") << u"   "_s << stats << u"-"_s;
        // The text matches both help and a stats question, so this row fixes the order in which
        // the rules are tried. It also shows that case does not matter.
        QTest::newRow("help wins over stats") << u"HELP with cpu temp"_s << stats << OrvoLocalFallback::helpText();
        QTest::newRow("question mark") << u" ? "_s << none << OrvoLocalFallback::helpText();
        QTest::newRow("cpu temp") << u"cpu temp"_s << stats << u"CPU 12% · temp 55°"_s;
        QTest::newRow("cpu load") << u"What is the CPU load"_s << stats << u"CPU 12% · temp 55°"_s;
        // "cpu" needs a second word such as "temp" or "load" to count as a stats question, while
        // "gpu?" further down is answered by itself.
        QTest::newRow("cpu alone is no stats question") << u"cpu"_s << stats << OrvoLocalFallback::busyText();
        QTest::newRow("memory") << u"how much memory"_s << stats << u"RAM 40.5% (6.5/16 GB)"_s;
        QTest::newRow("gpu without temperature") << u"gpu?"_s << stats << u"GPU 3% · temp --°"_s;
        // The same text as the "cpu temp" row, but with an empty stats object: there are no
        // figures to quote, so the answer falls through to the busy text.
        QTest::newRow("stats need a stats map") << u"cpu temp"_s << none << OrvoLocalFallback::busyText();
        QTest::newRow("hi inside a word") << u"this"_s << none << OrvoLocalFallback::greetingText();
        QTest::newRow("anything else") << u"book a flight"_s << stats << OrvoLocalFallback::busyText();
    }

    void localAnswers()
    {
        QFETCH(QString, text);
        QFETCH(QJsonObject, stats);
        QFETCH(QString, answer);
        const std::optional<QString> reply = OrvoLocalFallback::tryReply(text, stats);
        if (answer == QStringLiteral("-"))
            QVERIFY(!reply);
        else
            QCOMPARE(reply.value_or(QStringLiteral("<none>")), answer);
    }

    void helpAndBusyTexts()
    {
        // Six parts mean five line breaks, so adding or dropping a line of the help text must be
        // matched here.
        QCOMPARE(OrvoLocalFallback::helpText().split(QLatin1Char('\n')).size(), 6);
        QVERIFY(OrvoLocalFallback::busyText().endsWith(QStringLiteral(" (Code: VL-AI-001)")));
    }

    void trailDetection_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("ids");
        // The rows all begin with these three steps and end with "write"; the prompt decides
        // whether one more step, "tools" or "search", stands in between.
        const QStringList base {u"connect"_s, u"route"_s, u"think"_s};
        QTest::newRow("open steam") << u"open steam"_s << base + QStringList {u"tools"_s, u"write"_s};
        QTest::newRow("latest news") << u"latest news"_s << base + QStringList {u"search"_s, u"write"_s};
        // The prompt combines the wording of the two rows above. Tools take precedence, and the
        // trail never gets both steps in this case.
        QTest::newRow("open the latest news: tools only")
            << u"open the latest news"_s << base + QStringList {u"tools"_s, u"write"_s};
        QTest::newRow("upper case") << u"LOCK my PC"_s << base + QStringList {u"tools"_s, u"write"_s};
        // Letters that would match inside a longer word must not add a step, so detection has to
        // compare whole words.
        QTest::newRow("word boundaries") << u"tramp stamps"_s << base + QStringList {u"write"_s};
        QTest::newRow("plain") << u"tell me a joke"_s << base + QStringList {u"write"_s};
    }

    void trailDetection()
    {
        QFETCH(QString, prompt);
        QFETCH(QStringList, ids);
        OrvoActivityController controller;
        controller.start(prompt);
        // The steps are complete as soon as start() returns; no tick is needed before reading
        // them.
        QStringList got;
        for (const OrvoActivityStep &step : controller.steps())
            got << step.id;
        QCOMPARE(got, ids);
        controller.stop();
    }

    void trailAdvancesOnePhasePerTickAndStopsAtTheEnd()
    {
        // A tick of 10 ms keeps the timed part short, and the model name shows up in the label of
        // the routing step.
        OrvoActivityController controller({std::chrono::milliseconds(10), QStringLiteral("Model X")});
        QSignalSpy changes(&controller, &OrvoActivityController::changed);
        controller.start(QString(200, QLatin1Char('x')));
        // The ellipsis counts towards the limit: 200 characters become 117 plus "…", 118 in all.
        QCOMPARE(controller.prompt().size(), 118);
        QVERIFY(controller.prompt().endsWith(QStringLiteral("…")));
        QCOMPARE(labelsOf(controller).at(1), QStringLiteral("Routing to Model X"));
        QCOMPARE(controller.currentStep()->id, QStringLiteral("connect"));
        QVERIFY(controller.steps().first().active);

        // With the timer stopped no tick can slip in, so the next advance() is exactly one phase.
        // Stopping keeps the steps and the phase, and advance() works without the timer.
        controller.stop();
        controller.advance();
        // The phase is the index of the active step: at 1, step 0 is done, step 1 is active and
        // step 2 is neither.
        QCOMPARE(controller.phase(), 1);
        QVERIFY(controller.steps().at(0).done);
        QVERIFY(!controller.steps().at(0).active);
        QVERIFY(controller.steps().at(1).active);
        QVERIFY(!controller.steps().at(2).active && !controller.steps().at(2).done);
        QCOMPARE(controller.currentStep()->id, QStringLiteral("route"));

        // The timer carries it to the end: every step done, none active, then it stops.
        controller.start(QStringLiteral("hello"));
        // start() begins a new trail after the manual step above. "hello" has four steps, connect,
        // route, think and write, so the timer runs until the phase is 4.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.running(), 2000);
        QCOMPARE(controller.phase(), 4);
        for (const OrvoActivityStep &step : controller.steps())
            QVERIFY(step.done && !step.active);
        // Phase 4 is one past the last index, yet currentStep() still gives the last step instead
        // of nothing.
        QCOMPARE(controller.currentStep()->id, QStringLiteral("write"));
        const int seen = changes.count();
        // At the end of the trail advance() changes nothing and sends no signal, so a late tick
        // would not cause an update.
        controller.advance();
        QCOMPARE(changes.count(), seen);
    }

    void trailCompletion_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("tools");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QStringList>("labels");

        // The route replaces "Routing to" with "Routed to", the tools step turns to the past
        // tense, and a closing "Done" is appended: five steps become six labels.
        QTest::newRow("tools ran") << u"open steam"_s << u""_s << true << u"Orvo · PC"_s << true << false
                                   << QStringList {u"Connecting to Orvo"_s, u"Routed to Orvo · PC"_s, u"Thinking"_s,
                                          u"Ran PC tools"_s, u"Reply ready"_s, u"Done"_s};
        // Without a route the second label keeps its initial wording even though the trail is
        // complete.
        QTest::newRow("search used, no route") << u"latest news"_s << u""_s << true << u""_s << false << true
                                               << QStringList {u"Connecting to Orvo"_s, u"Routing to Orvo Cloud"_s,
                                                      u"Thinking"_s, u"Used web search"_s, u"Reply ready"_s, u"Done"_s};
        // On failure the writing step reads "Stopped" and the error becomes the closing label, cut
        // to 88 characters: 87 of the 100 plus the ellipsis.
        QTest::newRow("failed with a text")
            << u"hello"_s << QString(100, QLatin1Char('e')) << false << u""_s << false << false
            << QStringList {u"Connecting to Orvo"_s, u"Routing to Orvo Cloud"_s, u"Thinking"_s, u"Stopped"_s,
                   QString(87, QLatin1Char('e')) + QStringLiteral("…")};
        // With no error text a general closing label is used, and its kind is "done" and not
        // "error", as the check in trailCompletion spells out.
        QTest::newRow("failed without a text") << u"hello"_s << u""_s << false << u""_s << false << false
                                               << QStringList {u"Connecting to Orvo"_s, u"Routing to Orvo Cloud"_s,
                                                      u"Thinking"_s, u"Stopped"_s, u"Finished with errors"_s};
    }

    void trailCompletion()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, error);
        QFETCH(bool, ok);
        QFETCH(QString, route);
        QFETCH(bool, tools);
        QFETCH(bool, search);
        QFETCH(QStringList, labels);
        OrvoActivityController controller;
        controller.start(prompt);
        // The table holds plain strings, so an empty cell stands for a missing error or route and
        // is turned into nullopt. No phase has been advanced by hand at this point: complete() has
        // to finish the whole trail from wherever it is.
        controller.complete(error.isEmpty() ? std::nullopt : std::optional<QString>(error), ok,
            route.isEmpty() ? std::nullopt : std::optional<QString>(route), tools, search);
        QVERIFY(!controller.running());
        QVERIFY(controller.completed());
        QCOMPARE(labelsOf(controller), labels);
        // A failed trail is closed like a successful one, with no step left active.
        for (const OrvoActivityStep &step : controller.steps())
            QVERIFY(step.done && !step.active);
        const bool failedWithText = !ok && !error.isEmpty();
        QCOMPARE(controller.steps().last().kind, failedWithText ? OrvoActivityKind::error : OrvoActivityKind::done);
        QCOMPARE(controller.currentStep()->label, labels.last());
        // Index 3 is the step after connect, route and think, which is where the tools step sits.
        if (tools)
            QCOMPARE(controller.steps().at(3).detail, std::optional<QString>(u"Actions executed on your computer"_s));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        // Runs of blanks and the line break each shrink to one blank, and the ends are trimmed.
        QTest::newRow("blanks and a line break") << u"  what   is\n the  time  "_s << u"what is the time"_s;
        QTest::newRow("only blanks") << u" \n\t "_s << u"New chat"_s;
        QTest::newRow("42 stays") << QString(42, QLatin1Char('a')) << QString(42, QLatin1Char('a'));
        // Here the ellipsis comes on top of the limit: 43 characters become 42 plus "…". The
        // activity prompt counts it within its limit instead.
        QTest::newRow("43 is cut") << QString(43, QLatin1Char('a')) << QString(42, QLatin1Char('a')) + u"…"_s;
    }

    void titles()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QCOMPARE(OrvoHistory::titleFromMessage(text), title);
    }

    void trimKeepsTheNewest80NonEmptyAndAValidActiveId()
    {
        OrvoChatSnapshot snapshot;
        // Added oldest first, so trim has to sort by time and not just keep the first 80 entries.
        // Ids 84 down to 5 are the newest 80.
        for (int i = 0; i < 85; ++i)
            snapshot.conversations.append(conversation(QString::number(i), i));
        // At minute 500 this would be the newest of all. It must be dropped for being empty and
        // must not use up one of the 80 places.
        snapshot.conversations.append(conversation(QStringLiteral("greeting only"), 500, false));
        snapshot.activeId = QStringLiteral("0"); // the oldest: trimmed away
        const OrvoChatSnapshot trimmed = OrvoHistory::trim(snapshot);
        QCOMPARE(trimmed.conversations.size(), 80);
        QCOMPARE(trimmed.conversations.first().id, QStringLiteral("84"));
        QCOMPARE(trimmed.conversations.last().id, QStringLiteral("5"));
        QVERIFY(!trimmed.find(QStringLiteral("greeting only")));
        QCOMPARE(trimmed.activeId, std::optional<QString>(u"84"_s));
        // An empty history has nothing to fall back to, so no active id is made up.
        QCOMPARE(OrvoHistory::trim(OrvoChatSnapshot {}).activeId, std::nullopt);
    }

    void mergeByIdAndTimeWithLocalWinningTies()
    {
        OrvoChatSnapshot local;
        // Both sides hold this conversation with the same updatedAt and differ in title alone, so
        // the title tells which copy was kept.
        OrvoConversation tie = conversation(QStringLiteral("tie"), 5);
        tie.title = QStringLiteral("local");
        // "older here" is at minute 1 locally and 7 in the cloud, so the cloud copy wins. "empty"
        // has the latest time, but no user message, and drops out.
        local.conversations
            = {tie, conversation(QStringLiteral("older here"), 1), conversation(QStringLiteral("empty"), 9, false)};
        local.activeId = std::nullopt;
        OrvoChatSnapshot cloud;
        OrvoConversation cloudTie = tie;
        cloudTie.title = QStringLiteral("cloud");
        OrvoConversation newer = conversation(QStringLiteral("older here"), 7);
        newer.title = QStringLiteral("cloud newer");
        cloud.conversations = {cloudTie, newer, conversation(QStringLiteral("cloud only"), 3)};
        cloud.activeId = QStringLiteral("cloud only");

        const OrvoChatSnapshot merged = OrvoHistory::merge(local, cloud);
        // Newest first after the merge: minutes 7, 5 and 3.
        QCOMPARE(idsOf(merged), (QStringList {u"older here"_s, u"tie"_s, u"cloud only"_s}));
        QCOMPARE(merged.find(QStringLiteral("tie"))->title, QStringLiteral("local"));
        QCOMPARE(merged.find(QStringLiteral("older here"))->title, QStringLiteral("cloud newer"));
        QCOMPARE(merged.activeId, std::optional<QString>(u"cloud only"_s));
        // The cloud's active id counted above because the local one was unset; once there is a
        // local one, it wins.
        local.activeId = QStringLiteral("tie");
        QCOMPARE(OrvoHistory::merge(local, cloud).activeId, std::optional<QString>(u"tie"_s));
    }

    void brokenPayloadsReadWithDefaults()
    {
        // Three days after the base time, so a date filled in from "now" cannot be mistaken for
        // one from the fixtures.
        const QDateTime now = kBase.addDays(3);
        const QJsonObject payload {{QStringLiteral("activeId"), 5},
            {QStringLiteral("conversations"),
                QJsonArray {7, QJsonObject {{QStringLiteral("messages"), QStringLiteral("no list")}},
                    QJsonObject {{QStringLiteral("id"), u"x"_s}, {QStringLiteral("updatedAt"), u"not a date"_s},
                        {QStringLiteral("extra"), true},
                        {QStringLiteral("messages"),
                            QJsonArray {QJsonObject {{QStringLiteral("isUser"), u"true"_s}},
                                QJsonObject {{QStringLiteral("isUser"), true}, {QStringLiteral("text"), u"q"_s}},
                                3}}}}}};
        const OrvoChatSnapshot snapshot = OrvoChatSnapshot::fromJson(payload, now);
        // Of three entries the number 7 is skipped. The object whose messages are no list stays as
        // a conversation without messages.
        QCOMPARE(snapshot.conversations.size(), 2);
        QVERIFY(!snapshot.activeId);
        const OrvoConversation *x = snapshot.find(QStringLiteral("x"));
        // find() gives a null pointer for an unknown id, so this check must come before x is used.
        QVERIFY(x);
        QCOMPARE(x->title, QStringLiteral("New chat"));
        QCOMPARE(x->updatedAt, now);
        // The bare 3 is skipped and the two objects stay. The text "true" is not a boolean, so the
        // first message reads as Orvo's, with an empty text.
        QCOMPARE(x->messages.size(), 2);
        QVERIFY(!x->messages.at(0).isUser);
        QCOMPARE(x->messages.at(0).text, QString());
        // The second message is from the user, and one such message is enough for a conversation
        // not to be empty.
        QVERIFY(!x->isEmpty());
        QVERIFY(snapshot.find(QString())->isEmpty());
        // Written back without what it did not know.
        QVERIFY(!snapshot.encode().contains("extra"));
    }

    void removingTheActiveConversationOpensTheNewest()
    {
        OrvoChatSnapshot snapshot;
        snapshot.conversations = {conversation(QStringLiteral("b"), 2), conversation(QStringLiteral("a"), 1)};
        snapshot.activeId = QStringLiteral("b");
        QCOMPARE(
            OrvoHistory::withoutConversation(snapshot, QStringLiteral("b")).activeId, std::optional<QString>(u"a"_s));
        // withoutConversation() returns a new snapshot, so "b" is still in this one. Removing a
        // conversation that is not active leaves the active id alone.
        QCOMPARE(
            OrvoHistory::withoutConversation(snapshot, QStringLiteral("a")).activeId, std::optional<QString>(u"b"_s));
        snapshot.conversations.removeLast();
        // With "a" gone, "b" is the last one, and removing it leaves no active id.
        QCOMPARE(OrvoHistory::withoutConversation(snapshot, QStringLiteral("b")).activeId, std::nullopt);
    }
};

// Signals and the controller's timer need a core application, but nothing here needs a display.
QTEST_GUILESS_MAIN(TestOrvoRules)
#include "test_orvo_rules.moc"
