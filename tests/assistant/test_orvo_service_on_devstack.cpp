// Orvo's chat path against the development stack: the cloud's "orvoChat"
// and the agent simulator's "/orvo/chat" switched into each failure, and the
// order of fallbacks that follows; then replies of the wrong shape from a
// scripted cloud.
#include "agent_sim_process.h"
#include "assistant/orvo_local_fallback.h"
#include "fixtures/dev_cloud_admin.h"
#include "fixtures/dev_cloud_process.h"
#include "orvo_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velstrom;
using namespace velstrom::testing;

namespace {
// Every failure is set by hand in the two server processes, then one question goes through a fresh
// OrvoRig and the result is compared with what the data row expects. One agent simulator and one
// development cloud, started in initTestCase, serve all the tests. Their modes and call counters
// therefore outlast a single test, so cleanup resets the modes and the counters are compared
// before and after. Tests of odd replies hand the rig a FakeHttpServer as chat address, while
// sign-up still relies on the development cloud.
const QString kDown = QStringLiteral("down");
}

// Members are destroyed in reverse order, so the cloud, which was given the agent's address, goes
// before the agent simulator.
class TestOrvoServiceOnDevstack : public QObject {
    Q_OBJECT

    AgentSimProcess m_agentProcess;
    QString m_agent;
    DevCloudProcess m_cloud;

    // Posts {"mode": mode} to a control path and returns the HTTP status, so a caller can tell
    // that the mode was accepted (200) before it relies on it.
    int switchTo(const QString &base, const QString &path, const QString &mode)
    {
        DevCloudAdmin peer(base);
        const HttpResponse response = peer.call("POST", path, QJsonObject {{QStringLiteral("mode"), mode}});
        return response.status;
    }
    // Reads the running "calls" counter at a control path. A body that is not a JSON object, or
    // has no numeric "calls", reads as 0.
    int calls(const QString &base, const QString &path)
    {
        DevCloudAdmin peer(base);
        return QJsonDocument::fromJson(peer.call("GET", path).body).object().value(QStringLiteral("calls")).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_agent = m_agentProcess.baseUrl();
        // An empty URL means there is no simulator to test against. A failure in initTestCase
        // keeps QTest from running any test function.
        QVERIFY(!m_agent.isEmpty());
        DevCloudProcess::Options options;
        // The agent's address is a start option of the cloud, so the simulator has to be up first.
        options.extraArguments = {QStringLiteral("--agent-url"), m_agent};
        QVERIFY2(m_cloud.start(options), qPrintable(m_cloud.errorOutput()));
    }

    // QTest calls this after each data row too, also when the row failed. Without it a row that
    // left the cloud in "stall" would slow or break the next test that sets no mode of its own.
    void cleanup()
    {
        DevCloudAdmin(m_cloud.origin()).call("POST", QStringLiteral("/_dev/orvo"), {{QStringLiteral("mode"), u"ok"_s}});
        DevCloudAdmin(m_agent).call("POST", QStringLiteral("/_sim/orvo"), {{QStringLiteral("mode"), u"ok"_s}});
    }

    void fallsBackInOrder_data()
    {
        QTest::addColumn<QString>("cloudMode");
        QTest::addColumn<QString>("agentMode"); // "down": nothing listens at the agent base
        QTest::addColumn<QString>("question");
        // Stats handed over with the question, from which the local fallback can answer.
        QTest::addColumn<QJsonObject>("stats");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reply"); // exact, or a part when it starts with "~"
        QTest::addColumn<QString>("model");
        // Whether the simulator's call counter must rise. It is false for the "down" rows, because
        // their rig points at a refusing address and the simulator sees nothing.
        QTest::addColumn<bool>("agentAsked");

        const QJsonObject noStats;
        // With the question "cpu temp" these two values become the local answer "CPU 12% · temp
        // 55°".
        const QJsonObject cpu {{QStringLiteral("cpu"), 12}, {QStringLiteral("cpu_temp"), 55}};
        QTest::newRow("cloud answers") << u"ok"_s << u"ok"_s << u"hello there"_s << noStats << true
                                       << u"~You asked: “hello there”"_s << u"Orvo Dev"_s << false;
        // The model label tells who answered: "Orvo Dev" is the cloud, "Orvo · PC" the agent,
        // "Orvo · local" the built-in fallback.
        QTest::newRow("429, agent answers") << u"429"_s << u"ok"_s << u"hello there"_s << noStats << true
                                            << u"~You asked: “hello there”"_s << u"Orvo · PC"_s << true;
        // When the agent was reached but failed too, the result falls back to the text that came
        // with the cloud's 429, with ok false and no label.
        QTest::newRow("429, agent fails: the cloud's own text")
            << u"429"_s << u"500"_s << u"hello"_s << noStats << false
            << u"You're sending messages faster than Orvo can answer. Wait a minute and try again."_s << u""_s << true;
        // A refused connection differs from an agent that answers with an error: here the chain
        // goes on to the local answer, which counts as ok.
        QTest::newRow("429, agent down: local answer") << u"429"_s << kDown << u"cpu temp"_s << cpu << true
                                                       << u"CPU 12% · temp 55°"_s << u"Orvo · local"_s << false;
        QTest::newRow("503, agent answers") << u"503"_s << u"ok"_s << u"what about you"_s << noStats << true
                                            << u"~You asked: “what about you”"_s << u"Orvo · PC"_s << true;
        QTest::newRow("503, agent fails: busy")
            << u"503"_s << u"503"_s << u"hello"_s << noStats << false << OrvoService::busyText() << u""_s << true;
        // The agent stands ready in "ok" mode and still must not be asked, because a 401 ends the
        // chain. The 500 row below follows the same rule.
        QTest::newRow("401: session expired, agent not asked") << u"401"_s << u"ok"_s << u"hello"_s << noStats << false
                                                               << OrvoService::sessionExpiredText() << u""_s << false;
        QTest::newRow("500 without text: not configured") << u"500"_s << u"ok"_s << u"hello"_s << noStats << false
                                                          << OrvoService::notConfiguredText() << u""_s << false;
        // After a cloud timeout there is no cloud text to keep, so the agent's own status ends up
        // in the reply.
        QTest::newRow("stall, agent 404") << u"stall"_s << u"404"_s << u"hello"_s << noStats << false
                                          << u"Local Orvo unavailable (404)."_s << u""_s << true;
        // The simulator counts a call that it then leaves hanging, so agentAsked is true although
        // the answer is local.
        QTest::newRow("stall, agent stalls: local stats") << u"stall"_s << u"stall"_s << u"cpu temp"_s << cpu << true
                                                          << u"CPU 12% · temp 55°"_s << u"Orvo · local"_s << true;
        // OrvoLocalFallback::busyText() comes back with ok true and a label, unlike
        // OrvoService::busyText() in the 503 rows, which is a failure.
        QTest::newRow("stall, agent down, no stats: busy text")
            << u"stall"_s << kDown << u"cpu temp"_s << noStats << true << OrvoLocalFallback::busyText()
            << u"Orvo · local"_s << false;
        // The greeting match works on parts of words: "this" contains "hi", so it gets the
        // greeting and not the busy text.
        QTest::newRow("stall, agent down: greeting inside a word")
            << u"stall"_s << kDown << u"this"_s << noStats << true << OrvoLocalFallback::greetingText()
            << u"Orvo · local"_s << false;
        QTest::newRow("503 then agent down: busy")
            << u"503"_s << kDown << u"hello"_s << noStats << false << OrvoService::busyText() << u""_s << false;
    }

    void fallsBackInOrder()
    {
        QFETCH(QString, cloudMode);
        QFETCH(QString, agentMode);
        QFETCH(QString, question);
        QFETCH(QJsonObject, stats);
        QFETCH(bool, ok);
        QFETCH(QString, reply);
        QFETCH(QString, model);
        QFETCH(bool, agentAsked);

        QCOMPARE(switchTo(m_cloud.origin(), QStringLiteral("/_dev/orvo"), cloudMode), 200);
        const bool agentDown = agentMode == kDown;
        if (!agentDown)
            QCOMPARE(switchTo(m_agent, QStringLiteral("/_sim/orvo"), agentMode), 200);
        // The counter runs on over all rows, so only a rise from this value shows that the agent
        // was asked. It is read after the mode switch, right before the question.
        const int agentCallsBefore = calls(m_agent, QStringLiteral("/_sim/orvo"));

        // Timeouts of 700 ms keep the "stall" rows short; a row where both sides stall waits for
        // two of them.
        OrvoRig rig(m_cloud.origin(), agentDown ? FakeHttpServer::refusingUrl() : m_agent,
            {std::chrono::milliseconds(700), std::chrono::milliseconds(700)});
        rig.signUp();
        const OrvoChatResult result = rig.ask(question, stats);

        QCOMPARE(result.ok, ok);
        // A leading "~" is cut off by mid(1) and the rest only has to occur in the reply; other
        // texts must match exactly.
        if (reply.startsWith(QLatin1Char('~')))
            QVERIFY2(result.reply.contains(reply.mid(1)), qPrintable(result.reply));
        else
            QCOMPARE(result.reply, reply);
        QCOMPARE(result.modelLabel, model);
        QCOMPARE(calls(m_agent, QStringLiteral("/_sim/orvo")) > agentCallsBefore, agentAsked);
    }

    void cloudReadsStatsFromTheAgentAndCitesSources()
    {
        OrvoRig rig(m_cloud.origin(), m_agent);
        rig.signUp();
        const OrvoChatResult stats = rig.ask(QStringLiteral("How hot is my CPU?"));
        QVERIFY(stats.ok);
        QVERIFY(stats.toolsUsed);
        QVERIFY2(stats.reply.contains(QStringLiteral("**Your PC right now**")), qPrintable(stats.reply));
        // The question names only the CPU, so a RAM line shows that the reply carries the wider
        // stats list.
        QVERIFY2(stats.reply.contains(QStringLiteral("- RAM: ")), qPrintable(stats.reply));

        const OrvoChatResult search = rig.ask(QStringLiteral("search the latest news"));
        QVERIFY(search.webSearch);
        QCOMPARE(search.sources.size(), 1);
        QCOMPARE(search.sources.first().title, QStringLiteral("Velstrom notes"));
        QVERIFY(search.sources.first().uri.startsWith(QStringLiteral("https://")));
    }

    void theWholeConversationIsSentInOrder()
    {
        FakeHttpServer cloud;
        QVERIFY(cloud.listen());
        cloud.on("POST", QStringLiteral("/api/orvoChat"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("ok"), true}, {QStringLiteral("reply"), u"fine"_s}}));
        // The last argument sends the chat to the scripted server. That server knows only
        // /api/orvoChat, so the development cloud is still needed for signing up.
        OrvoRig scripted(m_cloud.origin(), m_agent, OrvoRig::shortTimeouts(), cloud.baseUrl());
        scripted.signUp();
        const QList<OrvoChatMessage> turns {{QStringLiteral("user"), QStringLiteral("one")},
            {QStringLiteral("assistant"), QStringLiteral("two")}, {QStringLiteral("user"), QStringLiteral("three")}};
        // chat() is called directly because the test passes three turns of its own, where ask()
        // takes a single question.
        const OrvoChatResult result = runTask(scripted.service.chat(turns, {}));
        QVERIFY(result.ok);
        QCOMPARE(cloud.requests().size(), 1);
        const QJsonObject body = cloud.requests().first().json();
        QCOMPARE(body.value(QStringLiteral("messages")).toArray().size(), 3);
        // Whole objects are compared, so a turn may carry "role" and "text" and nothing else.
        QCOMPARE(body.value(QStringLiteral("messages")).toArray().at(1).toObject(),
            (QJsonObject {{QStringLiteral("role"), u"assistant"_s}, {QStringLiteral("text"), u"two"_s}}));
        QVERIFY(cloud.requests().first().header("Authorization").startsWith("Bearer "));
    }

    void repliesOfTheWrongShape_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reply"); // "~": a part of it
        QTest::addColumn<int>("sources");

        // The string "yes" does not count as true, the number 42 is turned into text, and a
        // "sources" value that is not an array gives no sources.
        QTest::newRow("wrong types") << QByteArray(
            "{\"ok\":\"yes\",\"reply\":42,\"model_label\":{\"a\":1},\"sources\":\"x\"}")
                                     << QByteArray("application/json") << false << u"42"_s << 0;
        QTest::newRow("no text") << QByteArray("{\"ok\":true}") << QByteArray("application/json") << true << "" << 0;
        // Of the four entries 5 and null are dropped. The first map has no title and shows its
        // address instead; the second keeps the title 7 as "7" with an empty address.
        QTest::newRow("sources: only maps, titles from what is there")
            << QByteArray(
                   "{\"ok\":true,\"reply\":\"r\",\"sources\":[{\"uri\":\"https://a.example\"},5,{\"title\":7},null]}")
            << QByteArray("application/json") << true << u"r"_s << 2;
        // A 200 status alone is not an answer: a body that is no JSON counts as a failed cloud,
        // and the agent takes over.
        QTest::newRow("HTML page: the agent answers")
            << QByteArray("<html><body>proxy</body></html>") << QByteArray("text/html") << true
            << u"~You asked: “hello”"_s << 0;
    }

    void repliesOfTheWrongShape()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, ok);
        QFETCH(QString, reply);
        QFETCH(int, sources);
        FakeHttpServer cloud;
        QVERIFY(cloud.listen());
        cloud.on("POST", QStringLiteral("/api/orvoChat"), FakeHttpServer::Reply::text(200, body, contentType));
        OrvoRig rig(m_cloud.origin(), m_agent, OrvoRig::shortTimeouts(), cloud.baseUrl());
        rig.signUp();
        const OrvoChatResult result = rig.ask(QStringLiteral("hello"));
        QCOMPARE(result.ok, ok);
        if (reply.startsWith(QLatin1Char('~')))
            QVERIFY2(result.reply.contains(reply.mid(1)), qPrintable(result.reply));
        else
            QCOMPARE(result.reply, reply);
        QCOMPARE(result.sources.size(), sources);
        // Only the row with mixed entries expects two sources, so the count selects the checks on
        // titles and addresses.
        if (sources == 2) {
            QCOMPARE(result.sources.at(0).title, QStringLiteral("https://a.example"));
            QCOMPARE(result.sources.at(1).title, QStringLiteral("7"));
            QCOMPARE(result.sources.at(1).uri, QString());
        }
    }

    void aMegabyteReplyIsCut()
    {
        FakeHttpServer cloud;
        QVERIFY(cloud.listen());
        // 1 << 20 is 1,048,576 characters.
        const QString huge(1 << 20, QLatin1Char('a'));
        cloud.on("POST", QStringLiteral("/api/orvoChat"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("ok"), true}, {QStringLiteral("reply"), huge}}));
        OrvoRig rig(m_cloud.origin(), m_agent, OrvoRig::shortTimeouts(), cloud.baseUrl());
        rig.signUp();
        const OrvoChatResult result = rig.ask(QStringLiteral("hello"));
        QVERIFY(result.ok);
        // The limit includes the closing "…", so the cut reply is exactly maxReplyLength long and
        // not one longer.
        QCOMPARE(result.reply.size(), OrvoService::maxReplyLength);
        QVERIFY(result.reply.endsWith(QStringLiteral("…")));
    }

    void signedOutAsksNobody()
    {
        // signUp() is left out on purpose: without a session the question ends in the signed-out
        // text, and the agent's counter must stay the same even though the agent would answer.
        OrvoRig rig(m_cloud.origin(), m_agent);
        const int before = calls(m_agent, QStringLiteral("/_sim/orvo"));
        const OrvoChatResult result = rig.ask(QStringLiteral("hello"));
        QVERIFY(!result.ok);
        QVERIFY(!result.configured);
        QCOMPARE(result.reply, OrvoService::signedOutText());
        QCOMPARE(calls(m_agent, QStringLiteral("/_sim/orvo")), before);
    }
};

QTEST_GUILESS_MAIN(TestOrvoServiceOnDevstack)
#include "test_orvo_service_on_devstack.moc"
