/*
 * Fills the transfers page, its recent rows, the received list and the join screen with fixed
 * sample data for screenshots. Small helpers build the records, and the public functions push them
 * into the models through showForTour. Seeding supplies the page's content, while the page set-up
 * merely picks a tab and target. No state is kept here; it all lives in the models.
 */
#include "app/transfers_tour_samples.h"

#include "app/transfers_pages_runtime.h"
#include "desktop/transfers/received_files_model.h"
#include "desktop/transfers/transfer_join_model.h"
#include "desktop/transfers/transfers_page_model.h"
#include "transfer/transfer_session_service.h"

namespace velstrom {

namespace {

// The same text goes into both kind and type, so the two cannot disagree in a sample.
RegisteredDevice device(const QString &id, const QString &name, const QString &kind)
{
    RegisteredDevice d;
    d.agentId = id;
    d.name = name;
    d.kind = kind;
    d.type = kind;
    return d;
}

// Marked "accepted", so the samples stand for established friends, not pending requests.
FriendEntry person(const QString &uid, const QString &name)
{
    FriendEntry entry;
    entry.uid = uid;
    entry.displayName = name;
    entry.status = QStringLiteral("accepted");
    return entry;
}

FriendFileNotification note(const QString &id, const QString &from, const QString &name, qint64 bytes)
{
    FriendFileNotification n;
    n.id = id;
    n.fromName = from;
    n.filename = name;
    n.bytes = bytes;
    return n;
}

// Shared by the received list and the successful join screen, so both show the same files. The
// sizes are about 5.4 MiB and exactly 8.5 MiB.
QList<FriendFileNotification> friendFiles()
{
    return {note(QStringLiteral("n1"), QStringLiteral("Sam Carter"), QStringLiteral("build-log.zip"), 5'662'310),
        note(QStringLiteral("n2"), QStringLiteral("Riley Chen"), QStringLiteral("wallpaper-4k.png"), 8'912'896)};
}

} // namespace

void seedTransfersForTour(TransfersPagesRuntime &transfers)
{
    transfers.page().showForTour(
        {device(QStringLiteral("p1"), QStringLiteral("Pixel 8 Pro"), QStringLiteral("mobile"))},
        {device(QStringLiteral("a1"), QStringLiteral("Studio PC"), QStringLiteral("desktop")),
            device(QStringLiteral("a2"), QStringLiteral("Living Room PC"), QStringLiteral("desktop"))},
        {person(QStringLiteral("u-sam"), QStringLiteral("Sam Carter")),
            person(QStringLiteral("u-riley"), QStringLiteral("Riley Chen"))},
        TransferSession {QStringLiteral("K7QM4XPA"), std::nullopt});
    // For the video, 734'003'200 is 700 MiB and 301'989'888 is 288 MiB, about 41 percent of it.
    transfers.page().recent().showForTour({
        {QStringLiteral("holiday-video.mp4"), 734'003'200, 301'989'888},
        {QStringLiteral("slides.pdf"), 2'411'724, -1},
        {QStringLiteral("notes.txt"), 1'536, -2},
    });
    TransferHistoryEntry photo;
    photo.filename = QStringLiteral("IMG_2041.jpg");
    photo.size = 3'355'443;
    photo.direction = QStringLiteral("received");
    photo.peerName = QStringLiteral("Pixel 8 Pro");
    // Leaves peerName unset, unlike the photo, so the list also has an entry without a sender's
    // name.
    TransferHistoryEntry pass;
    pass.filename = QStringLiteral("Boarding pass.pdf");
    pass.size = 184'320;
    pass.direction = QStringLiteral("received");
    transfers.received().showForTour({photo, pass}, friendFiles());
}

void setUpTransfersTourPage(TransfersPagesRuntime &transfers, const ScreenshotTour::Page &page)
{
    // Pages for other destinations are ignored, so this can be called for any tour page.
    if (page.destination != DesktopNavId::transfers)
        return;
    TransfersPageModel &model = transfers.page();
    if (page.variant == QLatin1String("received")) {
        model.setTab(QStringLiteral("received"));
        return;
    }
    // The tab is set explicitly in both cases, so the result does not depend on which page was
    // shown before. An empty variant selects "mobile"; any other text is passed on as the target
    // unchanged.
    model.setTab(QStringLiteral("send"));
    model.setTarget(page.variant.isEmpty() ? QStringLiteral("mobile") : page.variant);
}

void setUpTransferJoinForTour(TransfersPagesRuntime &transfers, const QString &state)
{
    // Only "failed" carries an error text and no files. Any other state falls through to the call
    // below, with files and an empty error.
    if (state == QLatin1String("failed")) {
        transfers.join().showForTour(
            QStringLiteral("K7QM4XPA"), state, TransferSessionTexts::expired, QList<FriendFileNotification> {});
        return;
    }
    transfers.join().showForTour(QStringLiteral("K7QM4XPA"), state, QString(), friendFiles());
}

} // namespace velstrom
