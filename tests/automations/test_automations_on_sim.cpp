// The automations page against velstrom-agent-sim: a macro created from the
// template, saved, run step by step, edited, reordered and deleted; and the
// simulator's own checks of what it is asked to store.
#include "agent/agent_sim_process.h"
#include "automations_rig.h"
#include "desktop/automations/macro_steps.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// The simulator runs waits at a hundredth of their length.
const QStringList simArguments {u"--macro-wait-scale"_qs, u"0.01"_qs};

// The steps the simulator logged for one run, in the order it ran them.
QStringList loggedSteps(AgentSimProcess &sim, int run)
{
    // Captures the run number and the step's text but not its position. From "macro: Macro step |
    // run 1 step 2/8: wait seconds=25" it takes 1 and "wait seconds=25". Static, so that the
    // pattern is compiled once although callers poll this function.
    static const QRegularExpression step(u"^macro: Macro step \\| run (\\d+) step \\d+/\\d+: (.*)$"_qs);
    QStringList steps;
    for (const QString &line : sim.output().split(u'\n')) {
        const QRegularExpressionMatch match = step.match(line);
        // Runs may overlap and mix their lines in the output, so only the lines of the requested
        // run are kept.
        if (match.hasMatch() && match.captured(1).toInt() == run)
            steps << match.captured(2);
    }
    return steps;
}

// Asks the agent directly instead of the page, so a test can tell what was really stored from what
// the page shows. An answer that cannot be parsed also yields an empty array.
QJsonArray storedMacros(AgentRig &rig)
{
    const HttpResponse response = runTask(rig.api->getFirst(u"/macros"_qs, 5s));
    return QJsonDocument::fromJson(response.body).object().value(u"macros"_qs).toArray();
}

// Sends the bytes untouched, which lets a test post broken JSON or nothing at all, bodies the
// editor would not produce. The path is appended to the base as it stands, so it starts with a
// slash and must already be escaped.
HttpResponse post(AgentRig &rig, const QString &path, const QByteArray &body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(rig.env->localAgentBase() + path);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.timeout = 5s;
    return runTask(rig.http.send(request));
}

} // namespace

// Tests that store macros start a simulator of their own, with shortened waits, so that run
// numbers begin at 1 and the store begins empty. The refusal and unknown id tests share one and
// assert that its store is still empty, so a test that leaves a macro there would break the ones
// after it.
class TestAutomationsOnSim : public QObject {
    Q_OBJECT
    // One simulator for the checks that store nothing.
    std::unique_ptr<AgentSimProcess> m_checkingSim;
    // Stays valid only as long as the shared simulator lives, which as a member is the lifetime of
    // the test object.
    QString m_checkingBase;

private Q_SLOTS:
    void initTestCase()
    {
        m_checkingSim = std::make_unique<AgentSimProcess>();
        m_checkingBase = m_checkingSim->baseUrl();
        // A check that fails in initTestCase makes Qt Test skip the test functions, so none of
        // them runs against an empty address.
        QVERIFY(!m_checkingBase.isEmpty());
    }

    void createSaveRunEditReorderDelete()
    {
        AgentSimProcess sim(simArguments);
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AutomationsRig rig(base);
        MacroEditorModel &editor = rig.editor();

        runTask(rig.page.load());
        QVERIFY(!rig.page.loading());
        QVERIFY(rig.page.macros().isEmpty());
        QCOMPARE(rig.page.apps().size(), 5);
        // The page sorts the games by name, and the choice of entry 3 further down depends on that
        // order.
        QCOMPARE(rig.page.games().first().name, u"Baldur's Gate 3"_qs);

        // The empty page's template, with a notification added at the end.
        rig.page.createFromTemplate();
        QVERIFY(editor.isOpen());
        QVERIFY(!editor.editMode());
        // The page's template has seven steps, rows 0 to 6, so the new one is row 7. It starts as
        // an app step and the next two calls turn it into a notification. Its title is never set
        // here and stays at the default "Velstrom", as the log shows.
        rig.steps().append();
        rig.steps().setType(7, MacroSteps::typeIndex(u"notify"_qs));
        rig.steps().setNotifyText(7, u"Have fun"_qs);
        QVERIFY(runTask(editor.save()));
        QVERIFY(!editor.isOpen());
        runTask(rig.page.load());
        QCOMPARE(rig.page.macros().size(), 1);
        QCOMPARE(rig.card(0).value(u"name"_qs).toString(), u"Gaming"_qs);
        QCOMPARE(rig.card(0).value(u"description"_qs).toString(), u"Wake → unlock → Discord → Steam"_qs);
        QCOMPARE(rig.card(0).value(u"summary"_qs).toString(),
            u"Wake → Wait 25s → Unlock → Wait 3s → Discord → Wait 2s → Steam → Notify"_qs);
        QVERIFY(rig.card(0).value(u"hasId"_qs).toBool());

        // Run: the simulator works through the steps in order, waiting each wait.
        QElapsedTimer clock;
        clock.start();
        runTask(rig.page.run(0));
        // 25 + 3 + 2 = 30 s of waits shrink to 300 ms at the scale of 0.01, and the bound leaves
        // 10 ms for timer inaccuracy. It also shows that the task returned by run() ends only when
        // the macro has ended.
        QVERIFY2(clock.elapsed() >= 290, "30 s of waits at a hundredth");
        QVERIFY(rig.toasts.waitFor(2));
        QVERIFY(rig.toasts.shows({u"info: Running Gaming…"_qs, u"success: Macro completed"_qs}));
        // The log names each step's keys in alphabetical order, so "body" comes before "title"
        // whatever order they were set in.
        QCOMPARE(loggedSteps(sim, 1),
            (QStringList {u"wake"_qs, u"wait seconds=25"_qs, u"unlock"_qs, u"wait seconds=3"_qs,
                u"launch_app app_name=Discord path=Discord"_qs, u"wait seconds=2"_qs,
                u"launch_app app_name=Steam path=Steam"_qs, u"notify body=Have fun title=Velstrom"_qs}));
        QVERIFY(sim.output().contains(u"macro: Macro completed | run 1: Gaming"_qs));

        // Edit: rename, pick a game, drag Steam to the top and shorten the first wait.
        rig.page.edit(0);
        QVERIFY(editor.editMode());
        QCOMPARE(rig.steps().count(), 8);
        editor.setName(u"  Game night  "_qs);
        // Before the move Steam is row 6. Afterwards it is row 0 and the others slide down by one,
        // which puts the 25 s wait from row 1 into row 2, where the next line shortens it.
        rig.steps().move(6, 0);
        rig.steps().chooseWait(2, MacroSteps::waitChoices().indexOf(1));
        // The list had eight steps, so the new one is row 8. It must become a game step before a
        // game can be chosen for it.
        rig.steps().append();
        rig.steps().setType(8, MacroSteps::typeIndex(u"launch_game"_qs));
        rig.steps().chooseGame(8, 3); // sorted: Baldur's Gate 3, Fortnite, Hades, ...
        QVERIFY(runTask(editor.save()));
        runTask(rig.page.load());
        // Still one macro: saving in edit mode updates the stored one instead of adding a second.
        // The blanks around the typed name are gone too.
        QCOMPARE(rig.page.macros().size(), 1);
        QCOMPARE(rig.card(0).value(u"name"_qs).toString(), u"Game night"_qs);
        QCOMPARE(rig.card(0).value(u"summary"_qs).toString(),
            u"Steam → Wake → Wait 1s → Unlock → Wait 3s → Discord → Wait 2s → Notify → Hades"_qs);
        const QJsonObject stored = storedMacros(rig.agent).at(0).toObject();
        QCOMPARE(stored.value(u"id"_qs), rig.page.macros().at(0).toObject().value(u"id"_qs));
        QCOMPARE(
            stored.value(u"actions"_qs).toArray().last().toObject().value(u"game_id"_qs).toString(), u"1145360"_qs);

        runTask(rig.page.run(0));
        // This is the simulator's second run. Steam coming first shows that the dragged order
        // reached the agent and is the order of execution, not just of display.
        QCOMPARE(loggedSteps(sim, 2).first(), u"launch_app app_name=Steam path=Steam"_qs);
        QCOMPARE(loggedSteps(sim, 2).last(), u"launch_game game_id=1145360 game_name=Hades launcher=steam"_qs);

        // Delete: gone from the agent and from the page.
        runTask(rig.page.remove(0));
        // There is no load() in between, because remove() reloads the list itself.
        QVERIFY(rig.page.macros().isEmpty());
        QVERIFY(storedMacros(rig.agent).isEmpty());
        QVERIFY(sim.output().contains(u"macro: Macro deleted | Game night"_qs));
    }

    void runOfAMacroTheAgentNoLongerHasFails()
    {
        AgentSimProcess sim(simArguments);
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AutomationsRig rig(base);
        rig.page.createNew();
        rig.editor().setName(u"Quick"_qs);
        QVERIFY(runTask(rig.editor().save()));
        runTask(rig.page.load());
        const QString id = rig.page.macros().at(0).toObject().value(u"id"_qs).toString();
        // Deletes behind the page's back, so that the page still lists a macro the agent has
        // forgotten and can be asked to run it.
        runTask(rig.agent.api->deleteFirst(u"/macros/delete/"_qs + id));
        runTask(rig.page.run(0));
        // The first toast announces the run and the second reports its failure.
        QVERIFY(rig.toasts.waitFor(2));
        QVERIFY(rig.toasts.entries.at(1).startsWith(u"error: Macro failed"_qs));
    }

    void aRunningMacroHoldsNoOtherRequestBack()
    {
        AgentSimProcess sim(simArguments);
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AutomationsRig rig(base);
        // Posted directly because it needs an exact pair of steps. The 120 s wait lasts 1.2 s at
        // the simulator's scale, long enough to do other things meanwhile.
        QCOMPARE(post(rig.agent, u"/macros/create"_qs,
                     R"({"name":"Long","actions":[{"type":"wait","seconds":120},{"type":"mute"}]})")
                     .status,
            200);
        runTask(rig.page.load());
        bool finished = false;
        // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
        // local variable. Called as a temporary, it would be gone when the coroutine resumes.
        auto runFirst = [&]() -> QCoro::Task<> {
            co_await rig.page.run(0);
            finished = true;
        };
        // A QCoro task starts at once and runs up to its first suspension, so this run is under
        // way before the second one is requested.
        QCoro::Task<> running = runFirst();
        // Runs are not serialised: a second one and a reload go on meanwhile.
        QElapsedTimer clock;
        clock.start();
        rig.page.requestRun(0);
        runTask(rig.page.load());
        // One run alone takes at least 1.2 s, so finishing the reload within 0.8 s means it did
        // not wait for the run. The next check confirms that the first run was still going.
        QVERIFY(clock.elapsed() < 800);
        QVERIFY(!finished);
        QVERIFY(waitUntil(finished, 5000));
        // Nobody awaits the second run, so its end is read from the log: both of its steps must
        // appear there.
        QVERIFY(QTest::qWaitFor([&] { return loggedSteps(sim, 2).size() == 2; }, 5000));
        QCOMPARE(loggedSteps(sim, 1), (QStringList {u"wait seconds=120"_qs, u"mute"_qs}));
    }

    void simulatorRefusesMalformedMacros_data()
    {
        // Each row gives a body and a fragment of the expected message. The test looks for the
        // fragment inside the message, so the quoted field name is enough to show which check
        // refused the body.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{\"name\":") << u"invalid JSON body"_qs;
        // An empty body is told apart from broken JSON: it gets the same message as a list, not
        // the one about invalid JSON.
        QTest::newRow("no body") << QByteArray() << u"the body must be a JSON object"_qs;
        QTest::newRow("a list") << QByteArray("[1]") << u"the body must be a JSON object"_qs;
        QTest::newRow("no name") << QByteArray(R"({"actions":[{"type":"wake"}]})") << u"\"name\""_qs;
        QTest::newRow("blank name") << QByteArray(R"({"name":"  ","actions":[{"type":"wake"}]})") << u"\"name\""_qs;
        QTest::newRow("name a number") << QByteArray(R"({"name":5,"actions":[{"type":"wake"}]})") << u"\"name\""_qs;
        QTest::newRow("description a list")
            << QByteArray(R"({"name":"a","description":[],"actions":[{"type":"wake"}]})") << u"\"description\""_qs;
        QTest::newRow("no actions") << QByteArray(R"({"name":"a"})") << u"\"actions\""_qs;
        QTest::newRow("empty actions") << QByteArray(R"({"name":"a","actions":[]})") << u"\"actions\""_qs;
        QTest::newRow("actions a map") << QByteArray(R"({"name":"a","actions":{}})") << u"\"actions\""_qs;
        QByteArray many = R"({"name":"a","actions":[)";
        // 501 steps, one more than the limit. Each is valid in itself, so nothing but their number
        // can cause the refusal.
        for (int i = 0; i < 501; ++i)
            many += i ? R"(,{"type":"mute"})" : R"({"type":"mute"})";
        QTest::newRow("thousands of steps") << many + "]}" << u"at most 500 steps"_qs;
        QTest::newRow("step not a map") << QByteArray(R"({"name":"a","actions":["wake"]})") << u"step 1"_qs;
        // The simulator counts steps from 1, and the valid first step shows that the message
        // points at the faulty one.
        QTest::newRow("unknown type") << QByteArray(R"({"name":"a","actions":[{"type":"wake"},{"type":"teleport"}]})")
                                      << u"step 2: unknown step type \"teleport\""_qs;
        QTest::newRow("wait as text") << QByteArray(R"({"name":"a","actions":[{"type":"wait","seconds":"5"}]})")
                                      << u"\"seconds\" must be a number"_qs;
        // Values outside the range are refused here rather than clamped, so the clamping has to
        // happen in the editor before it sends. 0.2 lies below 0.5, and 301 in the next row just
        // above 300.
        QTest::newRow("wait too short") << QByteArray(R"({"name":"a","actions":[{"type":"wait","seconds":0.2}]})")
                                        << u"between 0.5 and 300"_qs;
        QTest::newRow("wait too long") << QByteArray(R"({"name":"a","actions":[{"type":"wait","seconds":301}]})")
                                       << u"between 0.5 and 300"_qs;
        QTest::newRow("app without name")
            << QByteArray(R"({"name":"a","actions":[{"type":"launch_app","path":"x"}]})") << u"\"app_name\""_qs;
        QTest::newRow("app name a number")
            << QByteArray(R"({"name":"a","actions":[{"type":"launch_app","app_name":7}]})") << u"\"app_name\""_qs;
        // An empty id is an error to the simulator. The editor never sends one, because it leaves
        // out game steps without a game.
        QTest::newRow("game without id") << QByteArray(
            R"({"name":"a","actions":[{"type":"launch_game","game_id":""}]})")
                                         << u"\"game_id\""_qs;
        QTest::newRow("notify body a number")
            << QByteArray(R"({"name":"a","actions":[{"type":"notify","body":3}]})") << u"\"body\""_qs;
    }
    void simulatorRefusesMalformedMacros()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        AgentRig rig(m_checkingBase);
        const HttpResponse created = post(rig, u"/macros/create"_qs, body);
        QCOMPARE(created.status, 400);
        const QString message = QJsonDocument::fromJson(created.body).object().value(u"error"_qs).toString();
        QVERIFY2(message.contains(error), qPrintable(message));
        // A refused macro must leave no trace, which also keeps the shared simulator empty for the
        // following rows.
        QVERIFY(storedMacros(rig).isEmpty());
    }

    void simulatorAnswersUnknownIdsWithNotFound()
    {
        AgentRig rig(m_checkingBase);
        // The body is well formed, so the 404 can only come from the unknown id and not from the
        // checks on the content.
        QCOMPARE(post(rig, u"/macros/update/m9"_qs, R"({"name":"a","actions":[{"type":"wake"}]})").status, 404);
        QCOMPARE(post(rig, u"/macros/run/m9"_qs, QByteArray()).status, 404);
        QCOMPARE(runTask(rig.api->deleteFirst(u"/macros/delete/m9"_qs)).status, 404);
        QVERIFY(storedMacros(rig).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAutomationsOnSim)
#include "test_automations_on_sim.moc"
