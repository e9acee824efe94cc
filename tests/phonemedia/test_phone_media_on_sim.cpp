// The SMS, calls and photos panels against the agent simulator (a phone
// that acts on queued requests) and against agents that fail.
#include "agent/agent_endpoints.h"
#include "agent/agent_rig.h"
#include "agent/agent_sim_process.h"
#include "fixtures/toast_log.h"
#include "phonemedia/phone_calls_model.h"
#include "phonemedia/phone_photos_model.h"
#include "phonemedia/phone_sms_model.h"
#include "phonemedia/phone_thumbnail.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// A panel's services over one agent; waits are 1/100 of their length.
struct PanelRig {
    // Members are built in the order they are declared, so the toasts exist before the log takes
    // their address. The deps are filled in the body, when the api, the clock and the cache folder
    // they refer to are ready.
    explicit PanelRig(const QString &base)
        : agent(base)
        , log(&toasts)
    {
        agent.clock.set(QDateTime::currentDateTimeUtc());
        // The deps hold plain pointers into this rig. A model built from them must go before the
        // rig does, which the tests get by declaring the rig first, and a copied or moved rig
        // would leave them pointing at the old one.
        deps = {agent.api.get(), &toasts, &agent.clock, 0.01, cache.path()};
    }
    // Asks the simulator what the phone was told, over the same api the models use, so a test can
    // compare a panel's claim with what arrived. A body that is not a JSON object gives an empty
    // object, whose lookups read as empty arrays and zeros.
    QJsonObject simRecord()
    {
        const HttpResponse answer = runTask(agent.api->getFirst(QStringLiteral("/_sim/phone/media"), 5s));
        return QJsonDocument::fromJson(answer.body).object();
    }

    AgentRig agent;
    VelstromToast toasts {VelstromToast::Timings {}};
    ToastLog log;
    QTemporaryDir cache;
    PhonePanelDeps deps;
};

// Reads one named value from each row, in row order. A row without that value adds an empty
// string, so positions in the result still match the rows.
QStringList column(const PhoneRowsModel &rows, const char *name)
{
    QStringList values;
    for (const PhoneRowsModel::Row &row : rows.rows())
        values.append(row.values.value(QString::fromLatin1(name)).toString());
    return values;
}

} // namespace

// The first three tests share one simulator process, so what the phone recorded in one is still
// there in the next; each looks at its own part of the record (outbox, dialled numbers,
// thumbnails). The last two bring their own fake server to control the answers.
class PhoneMediaOnSimTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<AgentSimProcess> m_sim;
    QTemporaryDir m_files;
    QString m_base;

private Q_SLOTS:
    // Runs once before the tests. If the simulator gives no address, the check fails here and Qt
    // Test skips the test functions.
    void initTestCase()
    {
        m_sim = std::make_unique<AgentSimProcess>(QStringList {
            QStringLiteral("--phone-delay-ms"), QStringLiteral("30"), QStringLiteral("--files-dir"), m_files.path()});
        m_base = m_sim->baseUrl();
        QVERIFY(!m_base.isEmpty());
    }

    // Follows one reply from the panel to the phone and back, then a sync and a clear. The steps
    // build on each other: the poll after sending finds the reply only because it was queued
    // before.
    void smsThreadsRepliesSyncAndClear()
    {
        PanelRig rig(m_base);
        PhoneSmsModel sms(rig.deps);
        runTask(sms.load(false));
        QVERIFY(!sms.loading());
        QVERIFY(sms.error().isEmpty());
        // " +15550100 " and "+15550100" are one thread; its newest message is the one with blanks.
        QCOMPARE(column(*sms.threads(), "address"),
            (QStringList {QStringLiteral("+15550142"), QStringLiteral(" +15550100 "), QStringLiteral("Bank")}));
        QCOMPARE(column(*sms.threads(), "preview").constLast(), QStringLiteral("Your code is 482913."));

        // Nothing is sent without an open thread or a text.
        sms.setReplyText(QStringLiteral("hello"));
        // No thread is open yet, so there is no address to send to and the text alone is not
        // enough.
        QVERIFY(!runTask(sms.sendReply()));
        sms.openThread(QStringLiteral("+15550142"));
        // Now a thread is open but the text is only blanks, which counts as no text.
        sms.setReplyText(QStringLiteral("   "));
        QVERIFY(!runTask(sms.sendReply()));
        QCOMPARE(rig.simRecord().value(QStringLiteral("sms_outbox")).toArray().size(), 0);

        // The blanks around the text are dropped on the way: the thread later shows "On my way"
        // without them.
        sms.setReplyText(QStringLiteral("  On my way  "));
        QVERIFY(runTask(sms.sendReply()));
        QVERIFY(sms.replyText().isEmpty());
        QVERIFY(!sms.sendingReply());
        QCOMPARE(rig.log.entries.last(), QStringLiteral("info: Queued — phone will send when online"));
        // The phone sends it a moment later; the next poll shows it in the thread.
        QTRY_VERIFY_WITH_TIMEOUT(
            (runTask(sms.load(true)), column(*sms.bubbles(), "body").contains(QStringLiteral("On my way"))), 5000);
        // Bubbles run from oldest to newest, so the reply just sent is the last one, and it is
        // marked as sent by the user.
        QCOMPARE(sms.bubbles()->rows().constLast().values.value(QStringLiteral("sent")).toBool(), true);

        runTask(sms.requestSync());
        QVERIFY(!sms.syncing());
        QVERIFY(rig.log.entries.contains(QStringLiteral("info: Sync requested — keep SMS sync on on the phone")));
        // The simulated phone answers a sync with a new message. It shows up as a thread's
        // preview, so it has become the newest message of that thread.
        QVERIFY(column(*sms.threads(), "preview").contains(QStringLiteral("New message #1 from the phone")));

        runTask(sms.clear());
        QCOMPARE(sms.messageCount(), 0);
        QCOMPARE(sms.threads()->count(), 0);
    }

    void callsLoadAndDial()
    {
        PanelRig rig(m_base);
        PhoneCallsModel calls(rig.deps);
        runTask(calls.load(false));
        QVERIFY(calls.calls()->count() >= 3);
        QVERIFY(column(*calls.calls(), "title").contains(QStringLiteral("Alex")));

        QVERIFY(!runTask(calls.dial(QStringLiteral("   "))));
        // Blanks at both ends are cut and those inside the number stay, so "  +1 555 0100 "
        // reaches the phone as "+1 555 0100".
        QVERIFY(runTask(calls.dial(QStringLiteral("  +1 555 0100 "))));
        QCOMPARE(rig.log.entries.last(), QStringLiteral("info: Dialing on phone…"));
        // Compares the whole list, which also shows that the blank number refused above never
        // reached the phone.
        QCOMPARE(
            rig.simRecord().value(QStringLiteral("dialled")).toArray(), QJsonArray {QStringLiteral("+1 555 0100")});
        // The phone dials it: an outgoing call heads the log.
        QTRY_VERIFY_WITH_TIMEOUT(
            (runTask(calls.load(true)), column(*calls.calls(), "title").constFirst() == QStringLiteral("+1 555 0100")),
            5000);
        // The detail ends in a relative time that depends on when the test runs, so just the fixed
        // start is compared.
        QVERIFY(column(*calls.calls(), "detail").constFirst().startsWith(QStringLiteral("Outgoing · 0s · ")));
    }

    // Walks the gallery from the first page to a saved photo. Later steps rely on earlier ones:
    // row 200 needs the second page, and the cache step needs the picture the tile has fetched.
    void galleryPagesThumbnailsAndSaving()
    {
        PanelRig rig(m_base);
        PhonePhotosModel photos(rig.deps);
        QVERIFY(photos.showLoadMore()); // no total reported yet
        runTask(photos.refreshGallery());
        QVERIFY(!photos.catalogRequesting());
        QCOMPARE(photos.items().size(), qsizetype(PhonePhotosModel::pageSize));
        QCOMPARE(photos.total(), 3000);
        QCOMPARE(photos.countText(), QStringLiteral("120 of 3000"));
        QVERIFY(photos.showLoadMore());
        // The first 24 thumbnails were asked for, each once.
        QCOMPARE(photos.requestedThumbnails().size(), qsizetype(PhonePhotosModel::firstThumbnails));
        // Loading the catalogue again must not ask for the same thumbnails twice; the phone's own
        // count below stays at 24 as well.
        runTask(photos.loadCatalog(true));
        QCOMPARE(photos.requestedThumbnails().size(), qsizetype(PhonePhotosModel::firstThumbnails));
        QTRY_COMPARE_WITH_TIMEOUT(rig.simRecord().value(QStringLiteral("thumbs_requested")).toInt(), 24, 5000);

        // The next page is appended to the first, so 120 items become 240.
        runTask(photos.loadMore());
        QCOMPARE(photos.items().size(), qsizetype(2 * PhonePhotosModel::pageSize));
        QVERIFY(!photos.loadingMore());

        // A tile far down the list asks for its own thumbnail and polls until the phone uploaded it.
        const QString id = photos.gallery()->rows().at(200).values.value(QStringLiteral("photoId")).toString();
        PhoneThumbnail tile;
        tile.setPhotos(&photos);
        tile.setPhotoId(id);
        // Setting the id asks for the thumbnail straight away, with no turn of the event loop in
        // between.
        QVERIFY(photos.requestedThumbnails().contains(id));
        QTRY_VERIFY_WITH_TIMEOUT(!tile.source().isEmpty(), 5000);
        QVERIFY(!tile.polling());
        QCOMPARE(QImage(tile.source().toLocalFile()).width(), PhonePhotosModel::gridEdge);
        // A second tile for it is served from the disk cache at once.
        PhoneThumbnail again;
        again.setPhotos(&photos);
        again.setPhotoId(id);
        // Compared without waiting, so this fails if the second tile has to go to the agent first.
        QCOMPARE(again.source(), tile.source());
        // The cache keeps the newest pictures only.
        QFile old(PhoneThumbnail::cachePath(rig.cache.path(), QStringLiteral("img-1"), PhoneThumbnail::Gallery));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("x");
        // The byte must be on disk before the time is set. Written later, at close, it would move
        // the modification time back to now and the file would no longer be the oldest.
        old.flush();
        old.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime);
        old.close();
        // The folder holds the tile's picture and the file dated 30 days back. With a limit of 1
        // the older one is removed, and the returned 1 is the number of removed files.
        QCOMPARE(PhoneThumbnail::pruneCache(rig.cache.path(), 1), 1);
        QVERIFY(!old.exists());
        QVERIFY(QFile::exists(tile.source().toLocalFile()));

        // Saving: the phone copies it into the agent's folder; the saved tab lists it.
        const QJsonObject item = photos.items().at(3);
        // Items count from 0, so item 3 is "img-4", the id the saved list shows below.
        runTask(photos.savePhoto(item));
        QVERIFY(!photos.savingPhoto());
        QVERIFY(rig.log.entries.contains(QStringLiteral("info: Saving to this PC…")));
        QCOMPARE(rig.log.entries.last(), QStringLiteral("success: Saved to Velstrom → Phone Photos"));
        QCOMPARE(photos.saved()->count(), 1);
        QCOMPARE(photos.saved()->rows().constFirst().id, QStringLiteral("img-4"));
        QCOMPARE(photos.savedFolder(), QDir(m_files.path()).filePath(QStringLiteral("phone_photos")));
        QVERIFY(QFile::exists(QDir(photos.savedFolder()).filePath(QStringLiteral("IMG_202600004.jpg"))));
        photos.setPhotoTab(1);
        QCOMPARE(photos.countText(), QStringLiteral("1"));
        PhoneThumbnail saved;
        // Setting the id starts the loading, as with the gallery tile above, so the kind and the
        // photos model are set before it.
        saved.setKind(PhoneThumbnail::Saved);
        saved.setPhotos(&photos);
        saved.setPhotoId(QStringLiteral("img-4"));
        QTRY_VERIFY_WITH_TIMEOUT(!saved.source().isEmpty(), 5000);
        PhoneThumbnail missing;
        missing.setKind(PhoneThumbnail::Saved);
        missing.setPhotos(&photos);
        missing.setPhotoId(QStringLiteral("img-999"));
        // An id with no saved file ends as broken, so the tile does not wait for ever.
        QTRY_VERIFY_WITH_TIMEOUT(missing.broken(), 5000);
    }

    // Failures: the list keeps its content, the error says why, toasts say
    // whether the agent could be reached.
    void failingAgents()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        int smsLoads = 0;
        bool failLoads = false;
        // Both captured variables are read on every request: the counter proves how often the
        // model polled, and the flag turns this route from good answers to 503 halfway through the
        // test.
        agent.on("GET", AgentEndpoints::phoneSms, [&](const FakeHttpServer::Request &) {
            ++smsLoads;
            if (failLoads)
                return FakeHttpServer::Reply::json(503, {{QStringLiteral("error"), QStringLiteral("busy")}});
            return FakeHttpServer::Reply::json(200,
                {{QStringLiteral("messages"),
                    QJsonArray {QJsonObject {{QStringLiteral("address"), QStringLiteral("Bank")},
                                    {QStringLiteral("body"), QStringLiteral("hi")}},
                        QStringLiteral("not a map"), 42}}});
        });
        agent.on("POST", AgentEndpoints::phoneSmsRequest, FakeHttpServer::Reply::json(500, {}));
        agent.on("POST", AgentEndpoints::phoneSmsOutbox, FakeHttpServer::Reply::json(409, {}));
        PanelRig rig(agent.baseUrl());
        PhoneSmsModel sms(rig.deps);
        runTask(sms.load(false));
        QCOMPARE(sms.messageCount(), 1); // entries that are not maps are skipped

        // A sync whose request answers with an error still polls six times.
        runTask(sms.requestSync());
        // One load from before plus six polls makes 7.
        QCOMPARE(smsLoads, 7);
        QCOMPARE(rig.log.entries.last(), QStringLiteral("info: Sync requested — keep SMS sync on on the phone"));

        failLoads = true;
        runTask(sms.load(false));
        QCOMPARE(sms.error(), QStringLiteral("Could not load SMS (503)"));
        // The message from the earlier good load is still there beside the error.
        QCOMPARE(sms.messageCount(), 1);

        sms.openThread(QStringLiteral("Bank"));
        sms.setReplyText(QStringLiteral("later"));
        QVERIFY(!runTask(sms.sendReply()));
        QVERIFY(rig.log.entries.last().startsWith(QStringLiteral("error: Could not queue SMS")));
        // A reply that could not be queued stays in the field, so the user can try again without
        // typing it anew.
        QCOMPARE(sms.replyText(), QStringLiteral("later"));

        PanelRig gone(FakeHttpServer::refusingUrl());
        PhoneSmsModel offline(gone.deps);
        runTask(offline.load(false));
        QCOMPARE(offline.error(), QStringLiteral("Agent offline — start Velstrom on this PC"));
        PhoneCallsModel calls(gone.deps);
        QVERIFY(!runTask(calls.dial(QStringLiteral("+1"))));
        QVERIFY(gone.log.entries.last().startsWith(QStringLiteral("error: Could not reach agent")));
        // Here nothing answers at all, which is reported as an error. Above, a 500 still meant the
        // agent was reached, so that sync went on to poll.
        runTask(offline.requestSync());
        QVERIFY(gone.log.entries.last().startsWith(QStringLiteral("error: Could not reach agent")));
        PhonePhotosModel photos(gone.deps);
        runTask(photos.loadCatalog(false));
        QCOMPARE(photos.catalogError(), QStringLiteral("Agent offline — start Velstrom on this PC"));
    }

    // Work that ends after the screen was left changes nothing and stops polling.
    void leavingTheScreenStopsTheWaits()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        int loads = 0;
        agent.on("GET", AgentEndpoints::phoneSms, [&](const FakeHttpServer::Request &) {
            ++loads;
            return FakeHttpServer::Reply::json(200, {{QStringLiteral("messages"), QJsonArray {}}});
        });
        agent.on("POST", AgentEndpoints::phoneSmsRequest, FakeHttpServer::Reply::json(200, {}));
        PanelRig rig(agent.baseUrl());
        PhoneSmsModel sms(rig.deps);
        // A QCoro task starts running when it is called and returns at its first wait, so syncing
        // is already true before the request is answered.
        QCoro::Task<> sync = sms.requestSync();
        QVERIFY(sms.syncing());
        sms.setShown(false);
        // Tasks can be moved but not copied. This lets the sync run to its end after the screen
        // was left.
        runTask(std::move(sync));
        // The request itself succeeds with 200, yet no poll follows and no toast appears; the
        // syncing flag is still reset.
        QCOMPARE(loads, 0);
        QVERIFY(rig.log.entries.isEmpty());
        QVERIFY(!sms.syncing());
    }
};

// These tests show no window, so a core application with its event loop is enough for the requests
// and timers.
QTEST_GUILESS_MAIN(PhoneMediaOnSimTest)
#include "test_phone_media_on_sim.moc"
