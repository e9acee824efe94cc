// Loopback latencies of the cloud clients against velstrom-devcloud: the
// round trip of a merge write, and how long a document listener takes from a
// committed change to its callback.
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/dev_cloud_project.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace velstrom;

namespace {

// Member order matters: the account and the document store are handed raw pointers to members
// declared above them. Destruction runs in reverse, so the store goes before the account, and the
// development cloud process goes last.
struct Rig {
    testing::DevCloudProcess cloud;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    MemorySecretStore secrets;
    SystemClock clock;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<DocumentStore> documents;
    QString uid;

    // Returns false when the cloud process does not start or the sign-up yields no uid; the
    // benchmarks build their document paths from that uid.
    bool start()
    {
        if (!cloud.start())
            return false;
        const CloudEndpoints endpoints(testing::devCloudProject(cloud.origin()));
        account = std::make_unique<CloudAccount>(&http, endpoints, &secrets, &clock);
        documents = std::make_unique<DocumentStore>(&http, endpoints, account.get());
        uid = testing::runTask(account->signUp(QStringLiteral("bench@example.com"), QStringLiteral("bench-password")))
                  .uid;
        return !uid.isEmpty();
    }
};

// Benchmark functions receive only a State, so they reach the rig through this pointer. It does
// not own the rig and is set only while main runs the benchmarks.
Rig *rig = nullptr;

// Writes the same document each time with a rising battery value. Only the write is timed;
// building the map happens before the timer starts.
void mergeWriteRoundTrip(benchmark::State &state)
{
    const QString path = QStringLiteral("users/%1/devices/bench").arg(rig->uid);
    qint64 n = 0;
    for (auto _ : state) {
        const QVariantMap data {
            {QStringLiteral("battery"), ++n}, {QStringLiteral("lastSeenAt"), FieldValue::serverTimestamp()}};
        QElapsedTimer timer;
        timer.start();
        testing::runTask(rig->documents->setMerge(path, data));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

// range(0): the listener's polling interval in milliseconds.
void listenerChangeToCallback(benchmark::State &state)
{
    rig->documents->setListenInterval(std::chrono::milliseconds(state.range(0)));
    const QString path = QStringLiteral("users/%1/devices/watched").arg(rig->uid);
    testing::runTask(rig->documents->set(path, {{QStringLiteral("n"), 0}}));
    std::unique_ptr<DocumentListener> listener = rig->documents->listenDocument(path);
    int callbacks = 0;
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    qint64 callbackNs = 0;
    // Connected before start() so that the initial snapshot is not missed. That one only raises
    // the count, while later ones also record their time on the clock restarted for each write.
    QObject::connect(listener.get(), &DocumentListener::snapshot, [&](const QList<DocumentChange> &, bool first) {
        if (!first)
            callbackNs = sinceWrite.nsecsElapsed();
        ++callbacks;
    });
    listener->start();
    if (!QTest::qWaitFor([&] { return callbacks > 0; }, 5000)) {
        state.SkipWithError("no first snapshot within 5 s");
        return;
    }

    qint64 n = 0;
    for (auto _ : state) {
        // A change lands at any point of the polling cycle, not just after a read.
        state.PauseTiming();
        // Without this random wait each write would follow the previous callback directly and so
        // meet the polling cycle at nearly the same point. For range 250 the wait is 0 to 249 ms.
        QTest::qWait(int(QRandomGenerator::global()->bounded(qint64(state.range(0)))));
        state.ResumeTiming();
        // Counted before the write, because the callback may arrive while the write is still being
        // awaited; a count taken afterwards would include it and the wait below would time out.
        const int before = callbacks;
        sinceWrite.start();
        testing::runTask(rig->documents->setMerge(path, {{QStringLiteral("n"), ++n}}));
        // Taken from the same timer as callbackNs, so the two subtract directly: a callback at 130
        // ms and an answer at 8 ms give 122 ms.
        const qint64 committedNs = sinceWrite.nsecsElapsed();
        if (!QTest::qWaitFor([&] { return callbacks > before; }, 5000)) {
            state.SkipWithError("no callback within 5 s");
            break;
        }
        // A poll can read the change before the write's own answer is in:
        // no time passed after the commit then.
        state.SetIterationTime(double(std::max<qint64>(0, callbackNs - committedNs)) / 1e9);
    }
    listener->stop();
}

} // namespace

BENCHMARK(mergeWriteRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
// Each iteration waits on real polling, so the count is fixed at 20 to bound the run time at the
// 1000 ms interval.
BENCHMARK(listenerChangeToCallback)
    ->Arg(50)
    ->Arg(250)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The application object comes first because the rig's network classes need it, and the rig, a
// later local, is destroyed before it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Rig started;
    if (!started.start()) {
        qCritical("velstrom-devcloud did not start: %s", qPrintable(started.cloud.errorOutput()));
        return 1;
    }
    rig = &started;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
