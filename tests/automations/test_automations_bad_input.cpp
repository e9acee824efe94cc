// The automations page against an agent that answers badly: macros with
// unknown step types, wrong value types, no name, no id or thousands of steps;
// failing saves, runs and deletes; and no agent at all.
#include "automations_rig.h"
#include "desktop/automations/macro_save.h"
#include "desktop/automations/macro_steps.h"
#include "fixtures/fake_http_server.h"

#include <QJsonDocument>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Even, so the last index, 4999, is odd and holds a wait. The step list test relies on that when
// it moves the last step to the top.
constexpr int manySteps = 5000;

// The tests address these macros by row. The page drops "junk", so the rows are 0 "weird", 1 the
// macro without an id, 2 "nameless", 3 the id 42, 4 the id with slashes and 5 "many". Adding or
// reordering an entry shifts the row numbers in the tests.
QByteArray faultyMacros()
{
    QJsonArray many;
    for (int i = 0; i < manySteps; ++i) {
        // Odd steps wait as many seconds as their index, even ones mute: mute, 1 s, mute, 3 s and
        // so on up to 4999 s. The waits from 301 s on lie above the clamp.
        many.append(i % 2 ? QJsonObject {{u"type"_qs, u"wait"_qs}, {u"seconds"_qs, i}}
                          : QJsonObject {{u"type"_qs, u"mute"_qs}});
    }
    const QJsonObject body = QJsonDocument::fromJson(R"({"macros":[
        {"id":"weird","name":"Weird","description":"  odd  ","actions":[
            {"type":"teleport"}, 5, {"type":"wait","seconds":"soon"}, {"type":"wait","seconds":900},
            {"type":"wait","seconds":0.1}, {"type":"launch_app","app_name":7},
            {"type":"notify","title":null,"body":3}, {"type":"launch_game","game_id":["x"]}]},
        {"name":"No id","actions":[{"type":"wake"}]},
        "junk",
        {"id":"nameless"},
        {"id":42,"name":{"en":"Map"},"actions":"nope"},
        {"id":"a/../b?c#d","name":"Odd id","actions":[{"type":"lock"}]}
    ]})")
                                 .object();
    // This is a copy of the parsed array, so the long macro is appended to it and the body is
    // built anew around it.
    QJsonArray macros = body.value(u"macros"_qs).toArray();
    macros.append(QJsonObject {{u"id"_qs, u"many"_qs}, {u"name"_qs, u"Many"_qs}, {u"actions"_qs, many}});
    return QJsonDocument(QJsonObject {{u"macros"_qs, macros}}).toJson(QJsonDocument::Compact);
}

// Every wait in a saved body lies within the clamp and is a number.
bool waitsWithinClamp(const QJsonArray &actions)
{
    // An array without a single wait passes as well, so the callers also compare the saved text or
    // the number of steps.
    for (const QJsonValue &action : actions) {
        const QJsonObject step = action.toObject();
        // An entry that is no map turns into an empty object here, has no type and is skipped like
        // the steps of other types.
        if (step.value(u"type"_qs) != QJsonValue(u"wait"_qs))
            continue;
        const QJsonValue seconds = step.value(u"seconds"_qs);
        if (!seconds.isDouble() || seconds.toDouble() < MacroSave::minSeconds
            || seconds.toDouble() > MacroSave::maxSeconds)
            return false;
    }
    return true;
}

// A fake server whose reads are faulty but whose writes succeed through the fallback. A test that
// wants a failing save, run or delete registers its own reply for that one target.
struct FaultyAgent {
    FakeHttpServer server;
    FaultyAgent()
    {
        server.listen();
        server.on("GET", u"/macros"_qs, FakeHttpServer::Reply {200, faultyMacros()});
        server.on("GET", u"/apps"_qs, FakeHttpServer::Reply::text(500, "{}", "application/json"));
        // A bare list with a numeric id, no launcher and a stray number. One game should come out
        // of it, with the id as text.
        server.on("GET", u"/games"_qs, FakeHttpServer::Reply::text(200, R"([{"name":"Hades","id":7}, 3])"));
        server.setFallback([](const FakeHttpServer::Request &) { return FakeHttpServer::Reply::json(200, {}); });
    }
    QJsonObject lastBody(const QString &target) const
    {
        QJsonObject body;
        for (const FakeHttpServer::Request &request : server.requests()) {
            // Later matches overwrite earlier ones, and the target must be spelt as it was sent,
            // percent escapes included. Without a match the result is an empty object, whose
            // "actions" read as an empty array.
            if (request.target == target)
                body = request.json();
        }
        return body;
    }
};

} // namespace

// Each test builds its own server and rig, so replies registered in one cannot leak into the next.
// The agent is declared before the rig because the rig needs its address, which also keeps the
// server alive until the rig is gone.
class TestAutomationsBadInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void faultyMacrosShowWithDefaults()
    {
        FaultyAgent agent;
        AutomationsRig rig(agent.server.baseUrl());
        runTask(rig.page.load());
        QVERIFY(!rig.page.loading());
        QCOMPARE(rig.page.macros().size(), 6); // "junk" is no map
        // Eight entries give seven labels, as the bare 5 has none. The waits appear as stored,
        // "soon", 900 and 0.1 included, because clamping happens only on saving. The list given as
        // game id falls back to "Game".
        QCOMPARE(rig.card(0).value(u"summary"_qs).toString(),
            u"teleport → Wait soons → Wait 900s → Wait 0.1s → 7 → Notify → Game"_qs);
        QCOMPARE(rig.card(0).value(u"description"_qs).toString(), u"odd"_qs);
        QCOMPARE(rig.card(1).value(u"hasId"_qs).toBool(), false);
        QCOMPARE(rig.card(2).value(u"name"_qs).toString(), u"Macro"_qs);
        QCOMPARE(rig.card(2).value(u"summary"_qs).toString(), QString());
        QCOMPARE(rig.card(3).value(u"name"_qs).toString(), u"Macro"_qs);
        // The number 42 counts as an id, so this macro can be edited, unlike the one in row 1.
        QCOMPARE(rig.card(3).value(u"hasId"_qs).toBool(), true);
        QVERIFY(rig.card(5).value(u"summary"_qs).toString().startsWith(u"Mute → Wait 1s → Mute → Wait 3s"_qs));
        // The apps answer failed; the games answer is kept where it makes sense.
        QVERIFY(rig.page.apps().isEmpty());
        QCOMPARE(rig.page.games(), (QList<MacroGame> {{u"Hades"_qs, u"7"_qs, u"steam"_qs}}));

        // Edit is refused for the macro without an id.
        rig.page.edit(1);
        QVERIFY(!rig.editor().isOpen());

        rig.page.edit(0);
        MacroStepListModel &steps = rig.steps();
        // Unlike the summary, the editor keeps the bare 5 as a step of its own, so its rows match
        // the positions in the agent's list.
        QCOMPARE(steps.count(), 8);
        auto role = [&steps](int row, MacroStepListModel::Role r) { return steps.data(steps.index(row), r); };
        // An unknown type shows as "wait" in the type drop-down, but its parameter kind is "none",
        // so the row is not treated as a real wait.
        QCOMPARE(role(0, MacroStepListModel::TypeIndexRole).toInt(), MacroSteps::typeIndex(u"wait"_qs));
        QCOMPARE(role(0, MacroStepListModel::ParamRole).toString(), u"none"_qs);
        QCOMPARE(role(1, MacroStepListModel::StepKeyRole).toString(), u"step-1-"_qs);
        // Text that is no number selects the 2 s choice, while the number 900 in the next row,
        // which is not among the choices, selects 5 s.
        QCOMPARE(role(2, MacroStepListModel::WaitIndexRole).toInt(), MacroSteps::waitChoices().indexOf(2));
        QCOMPARE(role(3, MacroStepListModel::WaitIndexRole).toInt(), MacroSteps::waitChoices().indexOf(5));
        QCOMPARE(role(5, MacroStepListModel::AppNameRole).toString(), u"7"_qs);
        QCOMPARE(role(6, MacroStepListModel::NotifyTextRole).toString(), u"3"_qs);
        // A list matches no game, so the row shows entry 0, "None (skip)".
        QCOMPARE(role(7, MacroStepListModel::GameIndexRole).toInt(), 0);

        QVERIFY(runTask(rig.editor().save()));
        const QJsonArray saved = agent.lastBody(u"/macros/update/weird"_qs).value(u"actions"_qs).toArray();
        QVERIFY(waitsWithinClamp(saved));
        // Saving starts from the stored values, not from what the drop-downs show: "soon" becomes
        // 1 although 2 was displayed, 900 becomes 300 and 0.1 becomes 0.5. The unknown type, the
        // number as app name and the null title go back unchanged, the bare 5 goes back as an
        // empty map, and the game step without a usable id is left out.
        QCOMPARE(QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)),
            uR"([{"type":"teleport"},{},{"seconds":1,"type":"wait"},{"seconds":300,"type":"wait"},)"
            uR"({"seconds":0.5,"type":"wait"},{"app_name":7,"type":"launch_app"},)"
            uR"({"body":3,"title":null,"type":"notify"}])"_qs);

        // A numeric id and a name that is no text: edited as a new-looking macro would be.
        rig.page.edit(3);
        QVERIFY(rig.editor().editMode());
        // The card shows "Macro" for this name, but the editor starts empty, so that the
        // placeholder is not saved as a real name. A name must then be set before saving can
        // succeed.
        QCOMPARE(rig.editor().name(), QString());
        // The actions are text instead of a list, so the editor falls back to its three default
        // steps.
        QCOMPARE(rig.steps().count(), 3);
        rig.editor().setName(u"Fixed"_qs);
        QVERIFY(runTask(rig.editor().save()));
        QCOMPARE(agent.server.count(u"/macros/update/42"_qs), 1);
    }

    void thousandsOfStepsAreEditedAndClamped()
    {
        FaultyAgent agent;
        AutomationsRig rig(agent.server.baseUrl());
        runTask(rig.page.load());
        rig.page.edit(5);
        QCOMPARE(rig.steps().count(), manySteps);
        rig.steps().move(manySteps - 1, 0);
        // The key is made from the current row and the type, so the wait that came from row 4999
        // now reads as row 0.
        QCOMPARE(rig.steps().data(rig.steps().index(0), MacroStepListModel::StepKeyRole).toString(), u"step-0-wait"_qs);
        QVERIFY(runTask(rig.editor().save()));
        const QJsonArray saved = agent.lastBody(u"/macros/update/many"_qs).value(u"actions"_qs).toArray();
        QCOMPARE(saved.size(), manySteps);
        QVERIFY(waitsWithinClamp(saved));
        // The moved step held 4999 s, which the save cuts to the upper limit.
        QCOMPARE(saved.at(0).toObject().value(u"seconds"_qs).toDouble(), 300.0);
    }

    void idsCannotChangeTheEndpoint()
    {
        FaultyAgent agent;
        AutomationsRig rig(agent.server.baseUrl());
        runTask(rig.page.load());
        runTask(rig.page.run(4));
        runTask(rig.page.remove(4));
        // Slash, question mark and hash are escaped, so the whole id stays one path segment.
        // Unescaped, the dots could climb out of the run path, and the rest would be read as a
        // query and a fragment.
        QCOMPARE(agent.server.count(u"/macros/run/a%2F..%2Fb%3Fc%23d"_qs), 1);
        QCOMPARE(agent.server.count(u"/macros/delete/a%2F..%2Fb%3Fc%23d"_qs), 1);
    }

    void failuresBecomeToasts()
    {
        FaultyAgent agent;
        AutomationsRig rig(agent.server.baseUrl());
        runTask(rig.page.load());
        // The baseline for the reload check below. Two runs and one delete raise it by just one,
        // so a run does not reload the page.
        const int macroLoads = agent.server.count(u"/macros"_qs);

        agent.server.on("POST", u"/macros/run/weird"_qs, FakeHttpServer::Reply::json(409, {}));
        runTask(rig.page.run(0));
        FakeHttpServer::Reply dropped;
        dropped.dropConnection = true;
        // Registering the same target again replaces the 409 reply. An agent that refuses and one
        // that never answers lead to different messages.
        agent.server.on("POST", u"/macros/run/weird"_qs, dropped);
        runTask(rig.page.run(0));
        // Toasts add up over the whole test: each run shows one at the start and one at the end,
        // hence four here, and every later failure adds one more.
        QVERIFY(rig.toasts.waitFor(4));
        QVERIFY(rig.toasts.shows({u"info: Running Weird…"_qs, u"error: Macro failed"_qs, u"info: Running Weird…"_qs,
            u"error: Could not run macro"_qs}));

        // Any answer to a delete counts; no answer is reported; the page reloads either way.
        agent.server.on("DELETE", u"/macros/delete/weird"_qs, dropped);
        runTask(rig.page.remove(0));
        QVERIFY(rig.toasts.waitFor(5));
        QVERIFY(rig.toasts.entries.at(4).startsWith(u"error: Could not delete"_qs));
        QCOMPARE(agent.server.count(u"/macros"_qs), macroLoads + 1);

        // A refused save keeps the editor open with its values.
        agent.server.on("POST", u"/macros/update/weird"_qs, FakeHttpServer::Reply::json(400, {}));
        // Row 0 is still "weird", because the server's list of macros is fixed and the reload
        // after the failed delete brought it back.
        rig.page.edit(0);
        rig.editor().setName(u"Renamed"_qs);
        QVERIFY(!runTask(rig.editor().save()));
        QVERIFY(rig.editor().isOpen());
        // The saving state must be cleared after a refusal, or the editor would look busy with a
        // request that has already ended.
        QVERIFY(!rig.editor().saving());
        QCOMPARE(rig.editor().name(), u"Renamed"_qs);
        QVERIFY(rig.toasts.waitFor(6));
        QVERIFY(rig.toasts.entries.at(5).startsWith(u"error: Could not save automation"_qs));

        rig.editor().setName(u" "_qs);
        QVERIFY(!runTask(rig.editor().save()));
        QVERIFY(rig.toasts.waitFor(7));
        QVERIFY(rig.toasts.entries.at(6).startsWith(u"error: Name required"_qs));
    }

    void withoutAnAgentOnlyTheFixedChoicesRemain()
    {
        AutomationsRig rig(FakeHttpServer::refusingUrl());
        runTask(rig.page.load());
        QVERIFY(!rig.page.loading());
        QVERIFY(rig.page.macros().isEmpty());
        rig.page.createNew();
        MacroStepListModel &steps = rig.steps();
        // A new macro opens with three default steps, so the appended app step lands in row 3,
        // which is the row read below.
        steps.append();
        QCOMPARE(steps.gameLabels(), QStringList {u"None (skip)"_qs});
        QCOMPARE(steps.data(steps.index(3), MacroStepListModel::AppChoicesRole).toStringList(),
            (QStringList {u"Chrome"_qs, u"Discord"_qs, u"Epic Games Launcher"_qs, u"Steam"_qs}));
        // Without a name the save would stop at the name check and never try the unreachable
        // agent.
        rig.editor().setName(u"Offline"_qs);
        QVERIFY(!runTask(rig.editor().save()));
        QVERIFY(rig.toasts.waitFor(1));
        QVERIFY(rig.toasts.entries.at(0).startsWith(u"error: Could not save automation"_qs));
    }
};

QTEST_GUILESS_MAIN(TestAutomationsBadInput)
#include "test_automations_bad_input.moc"
