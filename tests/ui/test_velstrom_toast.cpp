/*
 * Checks the order, timing and copying of toasts with no QML involved. Each test builds its own
 * VelstromToast, and a FakeHost stands in for the visible host: it notes what is shown and answers
 * exit requests at once or leaves that to the test. The three timings are, in order, the time for
 * a plain toast, the time for one with an action, and the grace given to a host that does not
 * answer. Tests set them so that the timer in question is the one that can fire.
 */
#include "core/l10n/velstrom_strings.h"
#include "ui/velstrom_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace std::chrono_literals;

namespace {

// Plays the host's part: records what was on screen and answers exit
// requests, at once or when the test says so.
struct FakeHost {
    // Attaching comes first, because a toast requested without a host is dropped. With answerExits
    // set to false, the test itself decides when an exit ends by calling exitFinished().
    explicit FakeHost(VelstromToast &toast, bool answerExits = true)
        : toast(toast)
    {
        toast.attachHost();
        // The check for shown() leaves out changes after which nothing is on screen, so seen lists
        // only messages that were really up.
        QObject::connect(&toast, &VelstromToast::currentChanged, &toast, [this] {
            if (this->toast.shown())
                seen << this->toast.message();
        });
        // The answer is given from inside the signal, so the controller has to cope with
        // exitFinished() being called before its own emit returns.
        QObject::connect(&toast, &VelstromToast::exitRequested, &toast, [this, answerExits] {
            ++exitRequests;
            if (answerExits)
                this->toast.exitFinished();
        });
    }
    VelstromToast &toast;
    QStringList seen;
    int exitRequests = 0;
};

} // namespace

class TestVelstromToast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The current language is shared by the whole process, and one test below switches it to
    // Arabic.
    void init() { VelstromStrings::setCurrentLanguage(QStringLiteral("en")); }

    void newToastWaitsForTheOldOnesExit()
    {
        VelstromToast toast(VelstromToast::Timings {10s, 10s, 10s});
        FakeHost host(toast, false);
        toast.success(QStringLiteral("A"));
        QCOMPARE(toast.message(), QStringLiteral("A"));
        toast.success(QStringLiteral("B"));
        QCOMPARE(host.exitRequests, 1);
        // With timers of 10 s and a host that stays silent, nothing may bring B in during this
        // wait.
        QTest::qWait(50);
        QCOMPARE(toast.message(), QStringLiteral("A")); // still leaving
        toast.exitFinished();
        // Retried, because B may go up in a later turn of the event loop and not inside
        // exitFinished().
        QTRY_COMPARE(toast.message(), QStringLiteral("B"));
        QCOMPARE(host.seen, QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    }

    void oldTimerNeverClosesTheNewToast()
    {
        // The host answers at once, so B replaces A at about 600 ms and its own second ends at
        // about 1600 ms.
        VelstromToast toast(VelstromToast::Timings {1000ms, 6000ms, 1000ms});
        FakeHost host(toast);
        toast.success(QStringLiteral("A"));
        QTest::qWait(600);
        toast.success(QStringLiteral("B")); // B goes up at ~600 ms, A's timer was due at 1000 ms
        QTRY_COMPARE(toast.message(), QStringLiteral("B"));
        // Brings the clock to about 1200 ms: past the moment A's timer was due, but before B's
        // own.
        QTest::qWait(600);
        QVERIFY(toast.shown());
        QCOMPARE(toast.message(), QStringLiteral("B"));
        QTRY_VERIFY_WITH_TIMEOUT(!toast.shown(), 3000); // B's own timer
    }

    void requestsArrivingDuringAnExitShowOneAfterAnother()
    {
        VelstromToast toast(VelstromToast::Timings {10s, 10s, 10s});
        FakeHost host(toast, false);
        int maxShown = 0;
        connect(&toast, &VelstromToast::currentChanged, this,
            [&] { maxShown = std::max(maxShown, toast.shown() ? 1 : 0); });
        toast.info(QStringLiteral("A"));
        toast.warning(QStringLiteral("B"));
        toast.success(QStringLiteral("C"));
        QCOMPARE(host.exitRequests, 1); // C waits for the same dismissal instead of starting another
        toast.exitFinished();
        // B goes up, then C replaces it after B's own exit.
        QTRY_COMPARE(toast.message(), QStringLiteral("B"));
        // Nobody asks for this second exit. C is still waiting, and that alone has to make B
        // leave.
        QTRY_COMPARE(host.exitRequests, 2);
        toast.exitFinished();
        QTRY_COMPARE(toast.message(), QStringLiteral("C"));
        QCOMPARE(host.seen, QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        // The kind must have moved on together with the message: C was the success, after an info
        // and a warning.
        QCOMPARE(toast.kindName(), QStringLiteral("success"));
    }

    void durations_data()
    {
        QTest::addColumn<bool>("withAction");
        QTest::newRow("plain: short") << false;
        QTest::newRow("with action: long") << true;
    }

    void durations()
    {
        QFETCH(bool, withAction);
        // The check at 500 ms falls between the two times: a plain toast is gone after 200 ms, one
        // with an action stays for 900 ms.
        VelstromToast toast(VelstromToast::Timings {200ms, 900ms, 1000ms});
        FakeHost host(toast);
        // userError() brings an action with it, the button that copies the code; success() has
        // none.
        if (withAction)
            toast.userError(QStringLiteral("Could not save"));
        else
            toast.success(QStringLiteral("Saved"));
        QVERIFY(toast.shown());
        QTest::qWait(500);
        QCOMPARE(toast.shown(), withAction);
        QTRY_VERIFY_WITH_TIMEOUT(!toast.shown(), 3000);
    }

    void reducedMotionSkipsTheExit()
    {
        VelstromToast toast(VelstromToast::Timings {10s, 10s, 10s});
        // This host would never finish an exit, so B can only appear if no exit is asked for.
        FakeHost host(toast, false);
        toast.setReducedMotion(true);
        toast.success(QStringLiteral("A"));
        toast.success(QStringLiteral("B"));
        QCOMPARE(host.exitRequests, 0);
        QTRY_COMPARE(toast.message(), QStringLiteral("B"));
    }

    void aHostThatNeverAnswersDoesNotKeepTheToast()
    {
        // Only the grace is short. The display times are 10 s, so a toast gone within 2 s was
        // removed because the host stayed silent.
        VelstromToast toast(VelstromToast::Timings {10s, 10s, 100ms});
        FakeHost host(toast, false);
        toast.success(QStringLiteral("A"));
        toast.dismiss();
        QTRY_VERIFY_WITH_TIMEOUT(!toast.shown(), 2000);
    }

    void withoutAHostNothingIsShown()
    {
        VelstromToast toast {VelstromToast::Timings {}};
        // The request has to be dropped without a trace: no toast and no change signal.
        QSignalSpy spy(&toast, &VelstromToast::currentChanged);
        toast.success(QStringLiteral("A"));
        QVERIFY(!toast.shown());
        QCOMPARE(spy.size(), 0);
    }

    void userErrorCopiesItsCode_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::newRow("en") << "en"
                            << "Copy VL-GEN-001";
        QTest::newRow("ar") << "ar"
                            << "نسخ VL-GEN-001";
    }

    void userErrorCopiesItsCode()
    {
        QFETCH(QString, language);
        QFETCH(QString, label);
        // Set before the toast is raised, since the button label is taken from the current
        // language. The expected message is the same in both rows.
        VelstromStrings::setCurrentLanguage(language);
        VelstromToast toast {VelstromToast::Timings {}};
        FakeHost host(toast);
        toast.userError(QStringLiteral("Could not save the note"));
        QCOMPARE(toast.kindName(), QStringLiteral("error"));
        QCOMPARE(toast.message(),
            QStringLiteral("Could not save the note Try again. If it keeps happening, contact "
                           "support with the code below."));
        // The caller passed only a text; the general code comes from the toast itself.
        QCOMPARE(toast.actionLabel(), label);
        QCOMPARE(toast.toastKey(), QStringLiteral("vl-toast-") + toast.message() + QStringLiteral("-error"));
        // Emptied first, so that text copied by the previous row cannot make this one pass.
        QGuiApplication::clipboard()->clear();
        toast.triggerAction();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("VL-GEN-001"));
        // Using the action also takes the toast down, well before its time is up.
        QTRY_VERIFY(!toast.shown());
    }

    void bannerCopiesCodeAndTechnical_data()
    {
        QTest::addColumn<QString>("technical");
        QTest::addColumn<QString>("copied");
        QTest::newRow("no technical") << QString() << "VL-NET-004";
        // Technical text made only of spaces and line breaks counts as none, so no colon is left
        // hanging after the code.
        QTest::newRow("blank technical") << "  \n "
                                         << "VL-NET-004";
        QTest::newRow("technical") << "ECONNREFUSED 127.0.0.1:5000"
                                   << "VL-NET-004: ECONNREFUSED 127.0.0.1:5000";
    }

    void bannerCopiesCodeAndTechnical()
    {
        QFETCH(QString, technical);
        QFETCH(QString, copied);
        VelstromToast toast {VelstromToast::Timings {}};
        FakeHost host(toast);
        toast.copySupportText(QStringLiteral("VL-NET-004"), technical);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(toast.kindName(), QStringLiteral("success"));
        // The toast repeats exactly what went to the clipboard.
        QCOMPARE(toast.message(), QStringLiteral("Copied ") + copied);
    }
};

QTEST_MAIN(TestVelstromToast)
#include "test_velstrom_toast.moc"
