// The transfers page on the development cloud: a QR session from one account
// joined by another through its link, the send loop's rows and summary, the
// friend and phone targets, and the received tab.
#include "desktop/transfers/qr_code_item.h"
#include "fixtures/dev_cloud_process.h"
#include "transfers_rig.h"

#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

// Drives the page, join and received models as a user would and checks what they show. Each test
// that needs the cloud signs up its own users through fresh rigs, so tests share the cloud process
// but no accounts, rows or toasts.
class TransfersPageTest : public QObject {
    Q_OBJECT
private:
    DevCloudProcess m_cloud;

    // A friendship is two documents, one under each user, and both must say accepted. Each holds
    // the other side's display name: a's copy carries nameOfB, b's copy carries a plain "A".
    void befriend(const QString &a, const QString &b, const QString &nameOfB)
    {
        DevCloudAdmin admin(m_cloud.origin());
        admin.writeDocument(QStringLiteral("users/%1/friends/%2").arg(a, b),
            {{QStringLiteral("status"), QStringLiteral("accepted")}, {QStringLiteral("displayName"), nameOfB}});
        admin.writeDocument(QStringLiteral("users/%1/friends/%2").arg(b, a),
            {{QStringLiteral("status"), QStringLiteral("accepted")},
                {QStringLiteral("displayName"), QStringLiteral("A")}});
    }

private Q_SLOTS:
    // The cloud must be up before any rig reads its origin. A failure here makes Qt Test skip the
    // remaining tests, and the process's own error output is the message.
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void qrCodeHasFinderPatternsAndQuietZone()
    {
        const QImage image = QrCodeItem::encode(QStringLiteral("http://127.0.0.1:8787/transfer?c=K7QM4XPA"));
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), image.height());
        // The image has one pixel per module plus a border of 4 on each side, so a 29-pixel image
        // holds 21 modules.
        const int modules = image.width() - 8;
        // Sizes go up from 21 in steps of 4: a 33-pixel image has 25 modules, and (25 - 21) % 4 is
        // 0.
        QCOMPARE((modules - 21) % 4, 0); // a QR version's size
        // Coordinates count from the symbol's own corner, so -4 is the outer edge of the border.
        // The image is indexed, and index 1 is the dark colour.
        const auto dark = [&image](int x, int y) { return image.pixelIndex(x + 4, y + 4) == 1; };
        for (int i = -4; i < image.width() - 4; ++i)
            QVERIFY(!dark(i, -4) && !dark(-4, i)); // the quiet zone is white
        // The three finder patterns: a dark 7x7 ring, a light ring, a dark 3x3 centre.
        for (const QPoint corner : {QPoint(0, 0), QPoint(modules - 7, 0), QPoint(0, modules - 7)}) {
            // One pass walks all four sides of the ring: offsets 0 and 6 are its outer rows and
            // columns.
            for (int i = 0; i < 7; ++i) {
                QVERIFY(dark(corner.x() + i, corner.y()) && dark(corner.x() + i, corner.y() + 6));
                QVERIFY(dark(corner.x(), corner.y() + i) && dark(corner.x() + 6, corner.y() + i));
            }
            // Offset (1, 1) lies in the light ring and (3, 3) is the middle of the dark centre.
            QVERIFY(!dark(corner.x() + 1, corner.y() + 1));
            QVERIFY(dark(corner.x() + 3, corner.y() + 3));
        }
        QVERIFY(QrCodeItem::encode(QString()).isNull());
        QVERIFY(QrCodeItem::encode(QStringLiteral("a")) != QrCodeItem::encode(QStringLiteral("b")));
    }

    // Runs the whole QR path: Alice shows a session, Bob joins it through the link, and her files
    // are saved on his side without him asking for each. Bob's notifications start before the
    // session exists, and the spies are attached before the first send, so the later counts cover
    // the whole run.
    void qrSessionJoinedThroughTheLinkReceivesThreeFiles()
    {
        TransfersRig alice(m_cloud.origin());
        TransfersRig bob(m_cloud.origin());
        alice.signUp();
        bob.signUp();
        // The profile name is what Bob's file list shows as the sender at the end of this test.
        runTask(alice.account->updateProfile(QStringLiteral("Alice"), std::nullopt));
        bob.notifications->start();
        QTRY_VERIFY(bob.notifications->primed());
        QSignalSpy saves(bob.notifications.get(), &FileNotificationService::autoSaveFinished);
        QSignalSpy saveToasts(bob.notifications.get(), &FileNotificationService::successToast);

        alice.page->open();
        alice.page->setTarget(QStringLiteral("qr"));
        QTRY_VERIFY(alice.page->qrReady());
        QVERIFY(!alice.page->qrJoined());
        const QString link = alice.page->qrPayload();
        // The link is the cloud's origin, the transfer path and the code as c. The same text is
        // parsed back by codeFromLink below, so both sides must agree on this form.
        QCOMPARE(link, m_cloud.origin() + QStringLiteral("/transfer?c=") + alice.page->qrCode());

        // Before anyone scanned: the send waits, with its toast, and the row stays pending.
        alice.chosen = {alice.makeFile(QStringLiteral("early.txt"), 10).path};
        runTask(alice.page->pickAndSend());
        QVERIFY(alice.toasts.entries.last().startsWith(
            QStringLiteral("error: Waiting for someone to scan the QR code first")));
        QCOMPARE(alice.rows(), QStringList {QStringLiteral("early.txt: pending")});

        // Bob opens the link: the join screen joins the session it names.
        const std::optional<QString> code = TransferSession::codeFromLink(QUrl(link));
        QVERIFY(code);
        bob.join->open(*code);
        QTRY_COMPARE(bob.join->state(), QStringLiteral("joined"));
        QTRY_VERIFY(alice.page->qrJoined());

        // The sizes differ on purpose of coverage: 1234 bytes fit in one 65536-byte block of
        // makeFile, while 300000 take four full blocks and 37856 bytes more.
        const QList<PickedUpload> files {alice.makeFile(QStringLiteral("one.pdf"), 70000),
            alice.makeFile(QStringLiteral("two.png"), 1234), alice.makeFile(QStringLiteral("three.zip"), 300000)};
        // Without this the picker would answer early.txt again. Its old row stays in the list,
        // still pending.
        alice.chosen.clear();
        for (const PickedUpload &file : files)
            alice.chosen.append(file.path);
        runTask(alice.page->pickAndSend(), 60000);
        // Rows are listed newest first, so the last file sent is on top and early.txt, from the
        // earlier attempt, is at the bottom.
        QCOMPARE(alice.rows(),
            (QStringList {QStringLiteral("three.zip: done"), QStringLiteral("two.png: done"),
                QStringLiteral("one.pdf: done"), QStringLiteral("early.txt: pending")}));
        // The summary counts this send alone: early.txt has a row but is not among the 3.
        QCOMPARE(alice.toasts.entries.last(), QStringLiteral("success: 3 files sent via cloud relay"));
        QCOMPARE(alice.page->lastRouteLabel(), QStringLiteral("cloud relay"));
        QVERIFY(!alice.page->sending());

        // All three saved on Bob's side, each with its toast; the join screen lists them.
        QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 3, 15000);
        QStringList savedNames;
        for (const QList<QVariant> &save : std::as_const(saves)) {
            // The signal carries a text and then the saved path. An empty path fails the test with
            // that text as the message.
            const QString path = save.at(1).toString();
            QVERIFY2(!path.isEmpty(), qPrintable(save.at(0).toString()));
            savedNames.append(QFileInfo(path).fileName());
            // Saves may finish in any order, so the source is looked up by file name before the
            // bytes are compared.
            const auto source = std::find_if(files.cbegin(), files.cend(),
                [&](const PickedUpload &file) { return file.name == QFileInfo(path).fileName(); });
            QVERIFY(source != files.cend());
            QCOMPARE(contentOf(path), contentOf(source->path));
        }
        // Sorting removes the order of arrival, which the test does not fix.
        savedNames.sort();
        QCOMPARE(savedNames,
            (QStringList {QStringLiteral("one.pdf"), QStringLiteral("three.zip"), QStringLiteral("two.png")}));
        QCOMPARE(saveToasts.count(), 3);
        QStringList toastTexts;
        for (const QList<QVariant> &toast : std::as_const(saveToasts))
            toastTexts.append(toast.first().toString());
        // The folder depends on the kind of file: the image goes to Pictures, the PDF to
        // Downloads.
        QVERIFY(toastTexts.contains(QStringLiteral("two.png saved to Pictures/Velstrom")));
        QVERIFY(toastTexts.contains(QStringLiteral("one.pdf saved to Downloads/Velstrom")));
        QTRY_COMPARE(bob.join->files().count(), 3);
        // The detail line is made of parts joined by a middle dot, and section(…, 0, 0) takes the
        // first, the sender's name.
        QCOMPARE(
            bob.join->files().rows().constFirst().detail.section(QStringLiteral(" · "), 0, 0), QStringLiteral("Alice"));
    }

    // Covers two refusals with different texts: a code that no session has, and a code of the
    // user's own session.
    void joinScreenShowsTheJoinsMessageAndTriesAgain()
    {
        TransfersRig alice(m_cloud.origin());
        alice.signUp();
        alice.join->open(QStringLiteral("ZZZZ2345"));
        QTRY_COMPARE(alice.join->state(), QStringLiteral("failed"));
        QCOMPARE(alice.join->errorText(), TransferSessionTexts::notFound);
        alice.join->requestJoin(); // "Try again" asks once more
        // Checked without waiting, so requestJoin must change the state before it returns. It also
        // proves that the next wait sees a new failure and not the old one.
        QCOMPARE(alice.join->state(), QStringLiteral("joining"));
        QTRY_COMPARE(alice.join->state(), QStringLiteral("failed"));

        alice.page->open();
        alice.page->setTarget(QStringLiteral("qr"));
        QTRY_VERIFY(alice.page->qrReady());
        alice.join->open(alice.page->qrCode());
        // The state may still read failed from the attempt before, so the wait is on the text,
        // which changes from notFound to ownSession.
        QTRY_COMPARE(alice.join->errorText(), TransferSessionTexts::ownSession);
    }

    // A fake agent serves the phone's transfer history, and the received tab polls it while open.
    // The test changes the history between polls and counts requests to see when polling stops.
    void phoneFilesReloadWhileTheTabIsShown()
    {
        FakeHttpServer agent;
        QJsonArray entries {
            QJsonObject {{QStringLiteral("filename"), QStringLiteral("IMG_1.jpg")}, {QStringLiteral("size"), 2048},
                {QStringLiteral("direction"), QStringLiteral("received")},
                {QStringLiteral("peer_name"), QStringLiteral("Pixel")}},
            QJsonObject {{QStringLiteral("filename"), QStringLiteral("sent.txt")}, {QStringLiteral("size"), 5},
                {QStringLiteral("direction"), QStringLiteral("sent")}},
        };
        agent.on("GET", QStringLiteral("/ping"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}}));
        // The handler captures entries by reference and builds each reply from it, so an entry
        // appended later shows up in the next reload.
        agent.on("GET", QStringLiteral("/files/transfer/history"), [&](const FakeHttpServer::Request &) {
            return FakeHttpServer::Reply::json(200, {{QStringLiteral("entries"), entries}});
        });
        QVERIFY(agent.listen());
        TransfersRig bob(m_cloud.origin(), agent.baseUrl());
        bob.signUp();
        // The token is stored before the switch, so that pc-own is already paired when it becomes
        // the current device.
        bob.pairWith(QStringLiteral("pc-own"), QStringLiteral("own-agent-token-0123456789"));
        runTask(bob.identity->switchToDevice(QStringLiteral("pc-own")));
        // An empty file with the photo's name is enough for the row to get a path. The 2 KB shown
        // comes from the history's 2048, not from the file on disk.
        const QString photo = QDir(bob.downloads.downloadsFolder()).filePath(QStringLiteral("IMG_1.jpg"));
        QFile(photo).open(QIODevice::WriteOnly);

        bob.received->open();
        // Of the two history entries only the received one makes a row; sent.txt is left out.
        QTRY_COMPARE(bob.received->phoneFiles().count(), 1);
        ReceivedRowsModel::Row row = bob.received->phoneFiles().rows().constFirst();
        QCOMPARE(row.detail, QStringLiteral("Pixel · 2 KB · Downloads"));
        QCOMPARE(row.path, photo);
        QVERIFY(!bob.received->empty());

        // The next reload, on its own interval, shows a new file; a name with a path is never looked up.
        entries.append(QJsonObject {{QStringLiteral("filename"), QStringLiteral("../secret.pdf")},
            {QStringLiteral("size"), 1048576}, {QStringLiteral("direction"), QStringLiteral("received")}});
        QTRY_COMPARE(bob.received->phoneFiles().count(), 2);
        row = bob.received->phoneFiles().rows().at(1);
        // The new entry has no peer_name, so the sender falls back to Phone. Its 1048576 bytes are
        // 1024 * 1024, shown as 1.0 MB.
        QCOMPARE(row.detail, QStringLiteral("Phone · 1.0 MB · Downloads"));
        QVERIFY(row.path.isEmpty());

        // Hidden: no more reloads. One already sent may still arrive; none starts after it.
        bob.received->close();
        // Five reload intervals of 50 ms let a request already under way arrive before the count
        // is taken.
        QTest::qWait(250);
        const int asked = agent.count(QStringLiteral("/files/transfer/history"));
        QTest::qWait(400); // eight intervals
        QCOMPARE(agent.count(QStringLiteral("/files/transfer/history")), asked);
    }

    // One refused file must not stop the send: the files after it still go out, and the toast
    // counts just the ones that succeeded.
    void failedFileKeepsItsRowAndTheSummaryCountsTheRest()
    {
        // The phone target goes through this PC's agent; it refuses the second file.
        FakeHttpServer agent;
        int calls = 0;
        QStringList recipients;
        agent.on("POST", QStringLiteral("/files/send_to_mobile"), [&](const FakeHttpServer::Request &request) {
            ++calls;
            recipients.append(QString::fromUtf8(request.body).contains(QStringLiteral("Phone"))
                    ? QStringLiteral("Phone")
                    : QStringLiteral("?"));
            // Only the second request is refused. With one request per file that is b.txt, and the
            // sends later in this test succeed again.
            return calls == 2 ? FakeHttpServer::Reply::json(500, {{QStringLiteral("status"), QStringLiteral("error")}})
                              : FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}});
        });
        agent.on("GET", QStringLiteral("/ping"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}}));
        QVERIFY(agent.listen());
        TransfersRig alice(m_cloud.origin(), agent.baseUrl());
        alice.signUp();
        alice.pairWith(QStringLiteral("pc-own"), QStringLiteral("own-agent-token-0123456789"));
        runTask(alice.identity->switchToDevice(QStringLiteral("pc-own")));
        alice.page->open();
        // The page opens on the phone target, so this test never calls setTarget.
        QCOMPARE(alice.page->target(), QStringLiteral("mobile"));
        QTRY_VERIFY(alice.page->phoneNames().isEmpty());

        QList<PickedUpload> three;
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
            three.append(alice.makeFile(name, 2048));
        runTask(alice.page->sendFiles(three));
        // A refused file keeps the same pending mark as one still waiting. The list is newest
        // first, so c.txt is on top.
        QCOMPARE(alice.rows(),
            (QStringList {
                QStringLiteral("c.txt: done"), QStringLiteral("b.txt: pending"), QStringLiteral("a.txt: done")}));
        // No phone registered: the agent is told "Phone"; the phone route names no LAN or relay.
        QCOMPARE(recipients, QStringList(3, QStringLiteral("Phone")));
        QCOMPARE(alice.toasts.entries.last(), QStringLiteral("success: 2 files sent"));
        QVERIFY(alice.page->lastRouteLabel().isEmpty());

        // Ten sends in one visit: the eight newest rows are listed.
        for (int i = 0; i < 7; ++i)
            runTask(alice.page->sendFiles({alice.makeFile(QStringLiteral("n%1.txt").arg(i), 10)}));
        // 3 + 7 files were sent, and the list keeps 8: n6 down to n0 and then c.txt. The rows of
        // b.txt and a.txt have dropped off the end.
        QCOMPARE(alice.page->recent().rowCount(), 8);
        QCOMPARE(alice.page->recent().nameAt(0), QStringLiteral("n6.txt"));
        QCOMPARE(alice.page->recent().nameAt(7), QStringLiteral("c.txt"));
        QCOMPARE(alice.toasts.entries.last(), QStringLiteral("success: File sent"));

        // A new visit starts with no rows.
        alice.page->close();
        alice.page->open();
        QCOMPARE(alice.page->recent().rowCount(), 0);
    }

    // The first friend is selected without any choice by the user, so a send right after picking
    // the friend target must reach Bob.
    void friendTargetSendsToTheFirstFriendUntouched()
    {
        TransfersRig alice(m_cloud.origin());
        TransfersRig bob(m_cloud.origin());
        alice.signUp();
        bob.signUp();
        befriend(alice.uid, bob.uid, QStringLiteral("Bob"));
        alice.page->open();
        alice.page->setTarget(QStringLiteral("friend"));
        // Friend names arrive from the cloud after the target changes, so wait for them before
        // sending; the index is 0 from then on.
        QTRY_COMPARE(alice.page->friendNames(), QStringList {QStringLiteral("Bob")});
        QCOMPARE(alice.page->friendIndex(), 0);

        runTask(alice.page->sendFiles({alice.makeFile(QStringLiteral("notes.txt"), 500)}), 30000);
        QCOMPARE(alice.toasts.entries.last(), QStringLiteral("success: File sent via cloud relay"));
        QCOMPARE(alice.rows(), QStringList {QStringLiteral("notes.txt: done")});

        // Bob's received tab lists it live; a download lands in Downloads and can be opened.
        bob.received->open();
        QTRY_COMPARE(bob.received->friendFiles().count(), 1);
        const ReceivedRowsModel::Row row = bob.received->friendFiles().rows().constFirst();
        QCOMPARE(row.name, QStringLiteral("notes.txt"));
        // A file that is listed but not yet downloaded has no local path.
        QVERIFY(row.path.isEmpty());
        runTask(bob.received->download(row.id));
        QCOMPARE(bob.toasts.entries.last(), QStringLiteral("success: Saved to Downloads"));
        // The row is read again because the one above is a copy from before the download and its
        // path stays empty.
        const QString saved = bob.received->friendFiles().rows().constFirst().path;
        QCOMPARE(saved, QDir(bob.downloads.downloadsFolder()).filePath(QStringLiteral("notes.txt")));
        bob.received->openFile(saved);
        bob.received->openFolder(saved);
        // openFolder takes the file's path and opens the folder that holds it.
        QCOMPARE(bob.opened,
            (QList<QUrl> {QUrl::fromLocalFile(saved), QUrl::fromLocalFile(bob.downloads.downloadsFolder())}));
        bob.received->openFile(saved + QStringLiteral(".gone"));
        // The count stays at 2, so a missing file is reported by toast and no URL is handed to the
        // system. The missing folder below behaves the same way.
        QCOMPARE(bob.opened.size(), 2);
        QVERIFY(bob.toasts.entries.last().startsWith(QStringLiteral("error: Could not open file")));
        bob.received->openFolder(QDir(bob.downloads.downloadsFolder()).filePath(QStringLiteral("gone/notes.txt")));
        QCOMPARE(bob.opened.size(), 2);
        QVERIFY(bob.toasts.entries.last().startsWith(QStringLiteral("error: Could not open folder")));
    }
};

// Runs on a QCoreApplication. The models are tested without a window, and QImage needs no display.
QTEST_GUILESS_MAIN(TransfersPageTest)
#include "test_transfers_page_on_devstack.moc"
