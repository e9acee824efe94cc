// Voice questions on a PC: `--ask` on the first launch waits as the pending
// question, a second launch hands its question to the running instance over
// the single-instance socket, each voice source follows its own per-agent
// switch, and the socket ignores what is not a well-formed message.
#include "account/agent_identity_store.h"
#include "account/mobile_prefs.h"
#include "assistant/launch_voice_channel.h"
#include "assistant/orvo_voice_launch.h"
#include "core/preferences.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"
#include "platform/single_instance_guard.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velstrom;
using namespace velstrom::testing;

namespace {

// A question reaches OrvoVoiceLaunch through a LaunchVoiceChannel, either as launch text or from a
// SingleInstanceGuard socket, or directly through accept(). It then waits as pending text until
// take() removes it. Each test builds its own objects, and the socket tests also take a name from
// here: the process id keeps parallel test runs apart and the counter keeps tests in one run
// apart, so process 4711 gets "velstrom-voice-test-4711-1", then "-2".
QString uniqueName()
{
    static int counter = 0;
    return u"velstrom-voice-test-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(++counter);
}

// prefs must stay first: the later members hold pointers to it and are destroyed before it. The
// constructor makes "pc-1" the active agent, because the voice switches are stored per agent.
struct VoiceRig {
    VoiceRig() { prefs.setString(AgentIdentityStore::activeAgentIdKey, u"pc-1"_s); }

    Preferences prefs {temporaryPreferencesPath()};
    MemorySecretStore secrets;
    AgentIdentityStore identity {&prefs, &secrets, nullptr};
    MobilePrefs mobile {&prefs};
    OrvoVoiceLaunch voice {&identity, &mobile};
};

} // namespace

class TestOrvoVoiceLaunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theLaunchQuestionWaitsUntilTaken()
    {
        VoiceRig rig;
        LaunchVoiceChannel channel(u"  what's my cpu temp  "_s, nullptr);
        QSignalSpy changes(&rig.voice, &OrvoVoiceLaunch::pendingQueryChanged);
        runTask(rig.voice.init(&channel));
        // The spaces around the launch text are gone, and reading the text does not use it up.
        QCOMPARE(rig.voice.pendingQueryText(), u"what's my cpu temp"_s);
        QCOMPARE(rig.voice.take(), std::optional<QString>(u"what's my cpu temp"_s));
        QVERIFY(!rig.voice.take());
        QCOMPARE(rig.voice.pendingQueryText(), QString());
        // One change when the question arrives and one when it is taken; the second take() finds
        // nothing and signals nothing.
        QCOMPARE(changes.count(), 2);
    }

    void aSecondLaunchHandsItsQuestionToTheRunningOne()
    {
        VoiceRig rig;
        const QString name = uniqueName();
        SingleInstanceGuard running(name);
        QVERIFY(running.tryBecomePrimary());
        LaunchVoiceChannel channel(QString(), &running);
        runTask(rig.voice.init(&channel));
        QVERIFY(rig.voice.pendingQueryText().isEmpty());
        QSignalSpy focus(&running, &SingleInstanceGuard::focusRequested);

        // A launch without a question only asks for focus and must leave the pending text empty.
        SingleInstanceGuard plain(name);
        QVERIFY(!plain.tryBecomePrimary());
        QTRY_COMPARE(focus.count(), 1);
        QVERIFY(rig.voice.pendingQueryText().isEmpty());

        SingleInstanceGuard asking(name);
        QVERIFY(!asking.tryBecomePrimary(500, u"Open Steam — and say “hi” ✓"_s));
        QTRY_COMPARE(rig.voice.pendingQueryText(), u"Open Steam — and say “hi” ✓"_s);
        // The second launch with a question asks for focus as well, and that request must be in by
        // the time the question is pending.
        QCOMPARE(focus.count(), 2);
    }

    void eachVoiceSourceFollowsItsOwnSwitch()
    {
        VoiceRig rig;
        // Only this switch is written. The Bixby question below passes with no stored value, so a
        // missing switch counts as on.
        rig.prefs.setBool(MobilePrefs::perAgentKey(u"voice_gemini_enabled"_s, u"pc-1"_s), false);
        runTask(rig.voice.accept(u"from the assistant"_s, u"orvoQuery"_s));
        QVERIFY(rig.voice.pendingQueryText().isEmpty());
        runTask(rig.voice.accept(u"from bixby"_s, u"Samsung Bixby"_s));
        QCOMPARE(rig.voice.pendingQueryText(), u"from bixby"_s);
        rig.prefs.setBool(MobilePrefs::perAgentKey(u"voice_bixby_enabled"_s, u"pc-1"_s), false);
        // Empties the pending slot; otherwise the old question would hide whether the next one was
        // refused.
        rig.voice.take();
        runTask(rig.voice.accept(u"again"_s, u"bixby"_s));
        QVERIFY(rig.voice.pendingQueryText().isEmpty());
    }

    void theSocketIgnoresWhatIsNotAMessage()
    {
        const QString name = uniqueName();
        SingleInstanceGuard running(name);
        QVERIFY(running.tryBecomePrimary());
        QSignalSpy questions(&running, &SingleInstanceGuard::questionReceived);
        QSignalSpy focus(&running, &SingleInstanceGuard::focusRequested);
        {
            QLocalSocket socket;
            socket.connectToServer(name);
            QVERIFY(socket.waitForConnected(2000));
            // Three bad lines come first: broken base64, an empty question and an unknown word.
            // The good line comes last, so its arrival proves that the earlier ones were read and
            // skipped.
            socket.write("ask !!not base64!!\nask \nfocus-ish\nask " + QByteArray("ok").toBase64() + "\n");
            QVERIFY(socket.waitForBytesWritten(2000));
            QTRY_COMPARE(questions.count(), 1);
            QCOMPARE(questions.first().first().toString(), u"ok"_s);
        }
        {
            QLocalSocket flood;
            flood.connectToServer(name);
            QVERIFY(flood.waitForConnected(2000));
            // 80 KiB without a line end. The receiver has to close the connection instead of
            // collecting input without limit.
            flood.write(QByteArray(80 * 1024, 'a'));
            // The result is not checked, since the other side may hang up before everything is
            // written.
            flood.waitForBytesWritten(2000);
            QTRY_VERIFY(flood.state() == QLocalSocket::UnconnectedState);
        }
        // "focus-ish" must not pass as a focus request, and an accepted question does not raise
        // one by itself.
        QCOMPARE(focus.count(), 0);
        QCOMPARE(questions.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOrvoVoiceLaunch)
#include "test_orvo_voice_launch.moc"
