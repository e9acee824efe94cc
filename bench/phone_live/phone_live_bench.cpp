// The live phone screen as the page runs it: velstrom-agent-sim streams its
// 1080 x 2400 test pattern, the view fetches every 33 ms, decodes off the
// interface thread and draws into a window. Reported: frames shown per second,
// frames dropped, blank frames, and this process's CPU time, as a percentage of
// one core and as a ratio to its floor: fetching the frames and decoding them
// at the size the view does, each alone and at the same beat.

#include "agent/agent_api.h"
#include "agent/agent_credentials.h"
#include "bench_support.h"
#include "core/http_client.h"
#include "core/velstrom_env.h"
#include "phonelink/phone_frame_decoder.h"
#include "phonelink/phone_frame_item.h"
#include "phonelink/phone_live_frame_model.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>

#include <QCoroTask>
#include <QCoroTimer>

#include <cstdio>
#include <ctime>

using namespace velstrom;
using namespace velstrom::bench;

// Sets up the simulator, the live model, an item that draws its frames and a window, then hands
// the work to one coroutine on the interface thread's event loop. The coroutine lets the stream
// warm up and takes cumulative counters before and after the measured stretch. It then stops the
// view and repeats fetching and decoding separately, scaling each to the number of frames shown so
// the CPU figures compare. The order matters: the later steps need the shown count and the sample
// frames gathered before them. Results pass through locals captured by reference, and once the
// loop runs, each ending goes through quit() and the shared exit code.
int main(int argc, char *argv[])
{
    // The application constructor picks the platform plugin, so the default has to be in the
    // environment before it. A value the caller already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The live phone screen at 30 fps from the agent simulator."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Measuring time (default 20)."),
        QStringLiteral("n"), QStringLiteral("20"));
    parser.addOption(secondsOption);
    parser.process(app);
    // Text that is not a number converts to 0, so the check below rejects it along with zero and
    // negative values.
    const int seconds = parser.value(secondsOption).toInt();
    if (seconds <= 0) {
        std::fprintf(stderr, "bench_phone_live: --seconds must be a positive number\n");
        return 2;
    }

    QProcess sim;
    const QString base = startSimulator(sim, {QStringLiteral("--phone-notify-interval-ms"), QStringLiteral("0")});
    if (base.isEmpty()) {
        std::fprintf(stderr, "bench_phone_live: the agent simulator did not start\n");
        return 1;
    }
    QNetworkAccessManager network;
    // Requests go straight to their host, whatever proxy the system has configured.
    network.setProxy(QNetworkProxy::NoProxy);
    HttpClient http(&network);
    NoCredentials credentials;
    VelstromEnv env(QUrl(QStringLiteral("https://app.example")), QUrl(QStringLiteral("http://127.0.0.1:9")), base);
    AgentApi api(&http, &env, &credentials);
    PhoneLiveFrameModel live(&api, nullptr, PhoneLiveFrameModel::screenSettings());

    QQuickWindow window;
    window.resize(1040, 720);
    // Declared after the window and the model, so it is destroyed before both; it is a visual
    // child of the one and takes its frames from the other.
    PhoneFrameItem picture(window.contentItem());
    picture.setSize(QSizeF(1040, 720));
    picture.setSource(&live);
    window.show();

    // A blank: the picture gone while the stream runs after its first frame.
    int blanks = 0;
    // Set at the first frame and not cleared again, so the empty state before that frame does not
    // count as a blank.
    bool seenFrame = false;
    QObject::connect(&live, &PhoneLiveFrameModel::frameChanged, &live, [&] {
        if (live.hasFrame())
            seenFrame = true;
        else if (seenFrame && live.active())
            ++blanks;
    });
    int rendered = 0;
    // The window is the context object, so the count is raised on its thread even if a render
    // thread emits the signal. A plain int is enough.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++rendered; });

    int code = 0;
    // The coroutine reaches its captures through this lambda object, so the lambda must stay alive
    // while the coroutine is suspended. As a local of main it lasts until app.exec() has returned.
    auto run = [&]() -> QCoro::Task<> {
        co_await live.setStreaming(true);
        if (!live.active()) {
            std::fprintf(stderr, "bench_phone_live: the stream did not start\n");
            code = 1;
            QCoreApplication::quit();
            co_return;
        }
        // Warm-up: the first frames, the decoder's thread pool, the first texture.
        QElapsedTimer warm;
        warm.start();
        // Awaiting short sleeps instead of blocking keeps the event loop turning, and the stream
        // needs that loop to deliver and draw frames.
        while (warm.elapsed() < 2000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));

        // These counters run on from the start of the stream, so the starting values are kept and
        // subtracted later to leave out the warm-up.
        const quint64 shownBefore = live.frameSerial();
        const int drawnBefore = picture.framesDrawn();
        const int droppedBefore = live.droppedFrames();
        const int skippedBefore = live.skippedTicks();
        const int renderedBefore = rendered;
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        // The last sleep can overrun the requested time, so rates use the measured time: 600
        // frames over 20.1 s give 29.9 per second, not 30.
        const double wall = clock.elapsed() / 1000.0;
        const double cpu = processCpuSeconds() - cpuBefore;
        const quint64 shown = live.frameSerial() - shownBefore;
        const int drawn = picture.framesDrawn() - drawnBefore;
        const int dropped = live.droppedFrames() - droppedBefore;
        const int skipped = live.skippedTicks() - skippedBefore;
        const int swaps = rendered - renderedBefore;
        co_await live.setStreaming(false);

        // The same frames decoded alone, as many as were shown.
        QList<QByteArray> samples;
        co_await live.setStreaming(true);
        // Replies other than 200 are skipped, so there may be fewer than 30 samples. The decoding
        // loops therefore wrap on the list's real size.
        for (int i = 0; i < 30; ++i) {
            const HttpResponse response = co_await api.get(
                PhoneLiveFrameModel::screenSettings().framePath, std::chrono::seconds(4), true, base);
            if (response.status == 200)
                samples.append(response.body);
        }
        live.leave();
        // Fetching alone, at the same beat: the other half of the floor.
        const QString sessionPath = PhoneLiveFrameModel::screenSettings().sessionPath;
        const std::optional<QJsonValue> streamOn = QJsonValue(QJsonObject {{QStringLiteral("active"), true}});
        // Turns the stream on by a direct request rather than through the model, so that the loop
        // below can measure plain fetching.
        co_await api.post(sessionPath, std::chrono::seconds(4), true, base, streamOn);
        // At most 150 rounds, about 5 s of 33 ms pauses; the CPU time is scaled up afterwards, so
        // a long measurement does not lengthen this step.
        const int pacedFetches = int(qMin<quint64>(shown, 150));
        int fetched = 0;
        const double fetchBefore = processCpuSeconds();
        for (int i = 0; i < pacedFetches; ++i) {
            const HttpResponse response = co_await api.get(
                PhoneLiveFrameModel::screenSettings().framePath, std::chrono::seconds(4), true, base);
            fetched += response.status == 200 ? 1 : 0;
            co_await QCoro::sleepFor(std::chrono::milliseconds(33));
        }
        // Scales the cost per successful fetch to the frames shown: 0.3 s for 150 fetches with 600
        // shown becomes 1.2 s. The qMax avoids a division by zero, as the check for no fetches
        // comes only after this line.
        const double fetchCpu = (processCpuSeconds() - fetchBefore) * double(shown) / qMax(1, fetched);
        // Must come before the decoding, which takes a remainder by the sample count. It also ends
        // a run in which no frame was shown, since then no paced fetch was made.
        if (samples.isEmpty() || fetched == 0) {
            std::fprintf(stderr, "bench_phone_live: no frames to decode\n");
            code = 1;
            QCoreApplication::quit();
            co_return;
        }
        const double decodeBefore = processCpuSeconds();
        // Decodes exactly as many frames as were shown, cycling through the samples: with 30 of
        // them, frame 30 uses sample 0 again. Nothing is awaited here, so no timer or stream event
        // mixes into the reading.
        for (quint64 i = 0; i < shown; ++i)
            (void)PhoneFrameDecoder::decode(samples.at(qsizetype(i % quint64(samples.size()))));
        const double decodeCpu = processCpuSeconds() - decodeBefore;
        // And at the reduced size the view decodes for its picture area.
        const QSize target = picture.size().toSize();
        const double reducedBefore = processCpuSeconds();
        for (quint64 i = 0; i < shown; ++i)
            (void)PhoneFrameDecoder::decode(samples.at(qsizetype(i % quint64(samples.size()))), target);
        const double reducedCpu = processCpuSeconds() - reducedBefore;
        // And at the view's own beat, one frame every 33 ms: a core that rests
        // between frames decodes each one more slowly than in a tight loop, so
        // this and the fetching are the view's true floor.
        const int pacedFrames = int(qMin<quint64>(shown, 150));
        const double pacedBefore = processCpuSeconds();
        for (int i = 0; i < pacedFrames; ++i) {
            (void)PhoneFrameDecoder::decode(samples.at(i % samples.size()), target);
            co_await QCoro::sleepFor(std::chrono::milliseconds(33));
        }
        const double pacedCpu = (processCpuSeconds() - pacedBefore) * double(shown) / qMax(1, pacedFrames);
        // Only the paced readings make up the floor. The two back-to-back decoding figures are
        // printed for comparison and do not enter it.
        const double floorCpu = pacedCpu + fetchCpu;

        std::printf("live screen, %d s at a 33 ms beat (1080 x 2400 JPEG, %lld bytes each)\n", seconds,
            static_cast<long long>(samples.first().size()));
        std::printf("  frames shown:     %llu (%.1f per second; goal 30)\n", static_cast<unsigned long long>(shown),
            double(shown) / wall);
        std::printf("  frames drawn:     %d (window frames swapped: %d)\n", drawn, swaps);
        std::printf("  frames dropped:   %d decoded late, %d beats skipped while a request ran\n", dropped, skipped);
        std::printf("  blank frames:     %d (goal 0)\n", blanks);
        // This and the percentages below divide by the same measured time. That is valid because
        // each of the other costs was run for, or scaled to, the same number of frames.
        std::printf("  CPU:              %.1f %% of one core (goal under 15 %%)\n", 100.0 * cpu / wall);
        std::printf("  decoding alone:   %.1f %% of one core for the same %llu frames, whole, back to back\n",
            100.0 * decodeCpu / wall, static_cast<unsigned long long>(shown));
        const QSize reduced = PhoneFrameDecoder::reducedSize(QSize(1080, 2400), target);
        std::printf(
            "  reduced decoding: %.1f %% of one core alone, back to back (%d x %d for a %d x %d picture area)\n",
            100.0 * reducedCpu / wall, reduced.width(), reduced.height(), target.width(), target.height());
        std::printf("  floor:            %.1f %% of one core: at the view's 33 ms beat, the reduced decoding alone "
                    "%.1f %% and fetching alone %.1f %%\n",
            100.0 * floorCpu / wall, 100.0 * pacedCpu / wall, 100.0 * fetchCpu / wall);
        std::printf("  ratio:            %.2f (the view's CPU / the floor)\n", floorCpu > 0 ? cpu / floorCpu : 0.0);
        QCoreApplication::quit();
    };
    // Started from the event loop because quit() has no effect before exec() runs, and a failed
    // start of the stream calls it.
    QTimer::singleShot(0, &app, [&] { run().then([] {}); });
    // Limits the whole run: the default 20 s gives 80 s, leaving 60 s for the warm-up, the samples
    // and the floor measurements.
    QTimer::singleShot((seconds + 60) * 1000, &app, [&] {
        std::fprintf(stderr, "bench_phone_live: timed out\n");
        code = 1;
        QCoreApplication::quit();
    });
    app.exec();
    // Reached after success, a failed stream and a timeout alike, because those paths quit the
    // loop instead of returning from main.
    sim.kill();
    sim.waitForFinished(3000);
    return code;
}
