// Sends over the development stack: the agent simulator as the receiving PC,
// the development relay, and the development cloud for grants, storage and
// notifications.
#include "agent/agent_sim_process.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/fake_http_server.h"
#include "relay_server.h"
#include "transfer/mobile_upload_picker.h"
#include "transfer/picked_file_sender.h"
#include "transfer/transfer_progress.h"
#include "transfer_cloud_rig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Serves on both sides: Receiver hands it to the simulator as --token, and the tests give it to
// the sender through pairWith or PeerTarget::token. It has 21 characters and is accepted, while
// the 15-character token in ownPcWithoutAUsableToken is turned down.
const QString peerToken = QStringLiteral("peer-token-0123456789");

// Streams the file through SHA-256, so two files compare by 32 bytes whatever their size. If the
// file cannot be opened nothing is hashed, and the digest of no data never equals that of a
// non-empty original, so a missing received file fails the comparison.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Binding to port 0 lets the system choose an unused port. The socket closes on return, so the
// caller gets a number that nothing in this process holds any longer.
quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// Every file in a folder, hidden partial files included.
QStringList filesIn(const QString &folder)
{
    // The Hidden filter matters because a leftover partial file may be hidden and would otherwise
    // go unnoticed. A folder that does not exist gives an empty list too, so comparing with
    // QStringList() also holds when the agent never created its folder.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// One simulated PC with its own storage folder. The member order matters: members are destroyed in
// reverse, so the simulator goes away before the temporary folder it writes to is removed.
struct Receiver {
    QTemporaryDir files;
    std::unique_ptr<AgentSimProcess> sim;
    QString base;

    // The options in extra come after the fixed ones. The tests use them to connect the simulator
    // to the relay (--relay) or to the cloud that confirms grants (--cloud); without them it only
    // answers on its own URL.
    Receiver(const QString &agentId, QStringList extra = {})
    {
        sim = std::make_unique<AgentSimProcess>(
            QStringList {QStringLiteral("--agent-id"), agentId, QStringLiteral("--token"), peerToken,
                QStringLiteral("--files-dir"), files.path()}
            + extra);
        base = sim->baseUrl();
    }
    // The agent puts finished files in a "received" subfolder of --files-dir, while partial files
    // are looked for directly in the files folder.
    QString received(const QString &name) const { return files.filePath(QStringLiteral("received/") + name); }
    QString receivedFolder() const { return files.filePath(QStringLiteral("received")); }
};

} // namespace

// All cases share one cloud process and one relay, so users, friendships and stored objects pile
// up from case to case. Each case therefore makes its own users and compares counts with an
// earlier reading instead of expecting an empty cloud.
class SendingOnDevstackTest : public QObject {
    Q_OBJECT
private:
    DevCloudProcess m_cloud;
    std::unique_ptr<relay::RelayServer> m_relay;

    // Creates a cloud account without signing any rig in to it, for a recipient who only has to
    // exist. Returns the new uid, or an empty string if the response holds no localId.
    QString newUser(const QString &name)
    {
        // Together with the millisecond time this keeps the e-mail unique, even for two users made
        // within the same millisecond.
        static int counter = 0;
        const HttpResponse created = DevCloudAdmin(m_cloud.origin())
                                         .call("POST", QStringLiteral("/_dev/users"),
                                             {{QStringLiteral("email"),
                                                  QStringLiteral("recipient%1-%2@example.com")
                                                      .arg(QDateTime::currentMSecsSinceEpoch())
                                                      .arg(++counter)},
                                                 {QStringLiteral("password"), QStringLiteral("secret-pass")},
                                                 {QStringLiteral("displayName"), name}});
        return QJsonDocument::fromJson(created.body).object().value(QStringLiteral("localId")).toString();
    }

    // Object bytes the development cloud keeps, one file per object.
    int storedObjects() const { return filesIn(QDir(m_cloud.dataDir()).filePath(QStringLiteral("objects"))).size(); }

    // Writes the friendship on the recipient's side only, under
    // users/<recipient>/friends/<sender>, with admin access. The friend sends below need no more
    // than this, and without it the notification is refused. The sender's uid must be known
    // already, so call it after signUp().
    void befriend(const QString &recipient, const QString &sender)
    {
        DevCloudAdmin(m_cloud.origin())
            .writeDocument(QStringLiteral("users/%1/friends/%2").arg(recipient, sender),
                {{QStringLiteral("status"), QStringLiteral("accepted")}});
    }

    // Registers a desktop under the user's devices. The agentId has to be the same as the
    // --agent-id of the Receiver that plays this desktop, as in friendDesktopByGrantOverTheLan.
    // The stored name is fixed and does not depend on uid.
    void giveDesktop(const QString &uid, const QString &agentId)
    {
        DevCloudAdmin(m_cloud.origin())
            .writeDocument(QStringLiteral("users/%1/devices/%2").arg(uid, agentId),
                {{QStringLiteral("agentId"), agentId}, {QStringLiteral("kind"), QStringLiteral("desktop")},
                    {QStringLiteral("name"), QStringLiteral("Ann's PC")}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // If a check in initTestCase fails, Qt Test runs none of the cases, so they can rely on
        // the cloud and the relay being up.
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        relay::RelayServer::Options options;
        // Port 0 lets the system choose, which keeps parallel runs apart. The tests read the
        // resulting address from m_relay->origin() after listen().
        options.port = 0;
        m_relay = std::make_unique<relay::RelayServer>(options);
        QString error;
        QVERIFY2(m_relay->listen(&error), qPrintable(error));
    }

    void ownPcOverTheStoredLanUrl()
    {
        Receiver pc(QStringLiteral("pc-lan"));
        QVERIFY(!pc.base.isEmpty());
        // The second argument is the local agent's URL and the third the relay's. Both refuse
        // connections here, so the stored LAN address is the one route that can work, and a
        // success cannot have come from anywhere else.
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        rig.pairWith(QStringLiteral("pc-lan"), peerToken);
        // The store takes host and port separately, so only the port is taken from the simulator's
        // URL. Without this line the sender would have no LAN address for pc-lan.
        rig.lanStore.saveLanUrl(QStringLiteral("pc-lan"), QStringLiteral("127.0.0.1"), QUrl(pc.base).port());
        const PickedUpload file = rig.makeFile(QStringLiteral("notes.txt"), 300000);
        TransferProgress progress;
        RegisteredDevice device;
        device.agentId = QStringLiteral("pc-lan");
        device.name = QStringLiteral("Study PC");
        const FileTransferResult result = runTask(rig.peers->sendToOwnPc(file, device, &progress));
        QVERIFY2(result.ok, qPrintable(result.error.value_or(QString())));
        QCOMPARE(result.route, TransferRouteKind::P2p);
        // Sent and total must both be exactly 300000: the progress counts the bytes of the file
        // and nothing that the request wraps around them.
        QCOMPARE(progress.bytesSent(), file.size);
        QCOMPARE(progress.bytesTotal(), file.size);
        QCOMPARE(digestOf(pc.received(QStringLiteral("notes.txt"))), digestOf(file.path));
    }

    void ownPcOverTheRelay()
    {
        Receiver pc(QStringLiteral("pc-relay"), {QStringLiteral("--relay"), m_relay->origin()});
        QVERIFY(!pc.base.isEmpty());
        // The simulator is a separate process and registers with the relay in its own time.
        // Sending before it appears in the directory could fail only because the agent was not
        // there yet.
        QTRY_VERIFY(m_relay->directory().find(QStringLiteral("pc-relay")).has_value());
        // This time the third argument is the running relay, and no LAN address is saved, so the
        // send has to go through the relay.
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), m_relay->origin());
        rig.pairWith(QStringLiteral("pc-relay"), peerToken);
        // 2097159 bytes. The odd size cannot be split evenly into power-of-two blocks, so the
        // digest check below also covers a short last block.
        const PickedUpload file = rig.makeFile(QStringLiteral("clip.bin"), 2 * 1024 * 1024 + 7);
        RegisteredDevice device;
        device.agentId = QStringLiteral("pc-relay");
        device.name = QStringLiteral("Den PC");
        const FileTransferResult result = runTask(rig.peers->sendToOwnPc(file, device, nullptr));
        QVERIFY2(result.ok, qPrintable(result.error.value_or(QString())));
        QCOMPARE(result.route, TransferRouteKind::Relay);
        QVERIFY(!result.notice); // no LAN address was known
        QCOMPARE(digestOf(pc.received(QStringLiteral("clip.bin"))), digestOf(file.path));
    }

    void ownPcWithoutAUsableToken()
    {
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        // The token is there but has only 15 characters, so this covers a stored token that is too
        // short rather than a missing one. The user gets the same text in both cases, as the "a PC
        // without a token" case further down shows.
        rig.pairWith(QStringLiteral("pc-short"), QStringLiteral("fifteen-chars-x"));
        RegisteredDevice device;
        device.agentId = QStringLiteral("pc-short");
        device.name = QStringLiteral("Attic PC");
        const FileTransferResult result
            = runTask(rig.peers->sendToOwnPc(rig.makeFile(QStringLiteral("a.txt"), 10), device, nullptr));
        QVERIFY(!result.ok);
        // A send that stops before trying a route still reports a route kind, and for this failure
        // it is Relay. The error names the device by its display name, not by its agent id.
        QCOMPARE(result.route, TransferRouteKind::Relay);
        QCOMPARE(result.error,
            std::optional<QString>(QStringLiteral("No pairing token for Attic PC — pair it from your phone first.")));
    }

    // A peer that answers 200 {"status":"error"} (or HTML) did not take the
    // file: the next route is tried.
    void refusingPeerSendsTheUploadOnToTheNextRoute()
    {
        // The one peer that really takes the file. It comes last in the routes, so the upload
        // reaches it only after both fake servers have been tried and passed over.
        Receiver pc(QStringLiteral("pc-next"));
        FakeHttpServer refusing;
        QVERIFY(refusing.listen());
        // HTTP 200 alone is not success: the body has to say so as well. This server refuses in
        // JSON, and the next one answers with a web page, as a sign-in portal on a network would.
        refusing.on("POST", QStringLiteral("/files/receive_peer"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("error")}}));
        FakeHttpServer portal;
        QVERIFY(portal.listen());
        portal.on("POST", QStringLiteral("/files/receive_peer"), FakeHttpServer::Reply::html("<html>sign in</html>"));
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        PeerDesktopTransferService::PeerTarget target;
        target.peerName = QStringLiteral("Me");
        target.agentId = QStringLiteral("pc-next");
        target.token = peerToken;
        // Routes are tried in list order, and each carries its kind, base URL and an optional
        // notice. The result takes the kind and notice of the route that took the file, so here
        // Relay and transferRouteNotice show that the third entry was used.
        target.routes = {{TransferRouteKind::P2p, refusing.baseUrl(), std::nullopt},
            {TransferRouteKind::P2p, portal.baseUrl(), std::nullopt},
            {TransferRouteKind::Relay, pc.base, transferRouteNotice}};
        const PickedUpload file = rig.makeFile(QStringLiteral("next.txt"), 1000);
        const FileTransferResult result = runTask(rig.peers->uploadPeer(file, target, nullptr));
        QVERIFY(result.ok);
        QCOMPARE(result.route, TransferRouteKind::Relay);
        QCOMPARE(result.notice, std::optional<QString>(transferRouteNotice));
        // Exactly one request: a refusal moves the upload on to the next route and is not retried
        // on the same one.
        QCOMPARE(refusing.count(QStringLiteral("/files/receive_peer")), 1);
        QVERIFY(QFile::exists(pc.received(QStringLiteral("next.txt"))));

        // All routes refusing: the last route's kind and notice, not ok.
        target.routes.removeLast();
        // With the relay entry removed only the two refusing P2p routes are left, so the result
        // must be P2p. The Relay kind from the first upload would show up here if it were carried
        // over.
        const FileTransferResult failed = runTask(rig.peers->uploadPeer(file, target, nullptr));
        QVERIFY(!failed.ok);
        QCOMPARE(failed.route, TransferRouteKind::P2p);
    }

    void cancelledSendLeavesNoFileOnTheAgent()
    {
        Receiver pc(QStringLiteral("pc-cancel"));
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        // 256 MiB, far beyond the 8 MiB at which the cancel comes, so the upload is still under
        // way when it is cancelled.
        const PickedUpload file = rig.makeFile(QStringLiteral("big.iso"), 256LL * 1024 * 1024);
        TransferProgress progress;
        // The cancel comes from inside the progress signal, in the middle of the upload, and
        // cancel() may be called again if progress is reported afterwards. Passing progress as the
        // context object ends the connection along with it.
        QObject::connect(&progress, &TransferProgress::progressChanged, &progress, [&progress] {
            if (progress.bytesSent() > 8 * 1024 * 1024)
                progress.cancel();
        });
        PeerDesktopTransferService::PeerTarget target;
        target.peerName = QStringLiteral("Me");
        target.agentId = QStringLiteral("pc-cancel");
        target.token = peerToken;
        // Both routes lead to the same working agent. If the sender went on after the cancel, the
        // second route would be reachable and the result would name Relay, which the route check
        // below would catch.
        target.routes
            = {{TransferRouteKind::P2p, pc.base, std::nullopt}, {TransferRouteKind::Relay, pc.base, std::nullopt}};
        const FileTransferResult result = runTask(rig.peers->uploadPeer(file, target, &progress));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, std::optional<QString>(QStringLiteral("Send cancelled.")));
        QCOMPARE(result.route, TransferRouteKind::P2p); // the relay was not tried after the cancel
        QVERIFY(progress.bytesSent() < file.size);
        // The agent runs in another process and learns of the broken upload a little later, so
        // both folder checks poll. The first shows that no finished file was stored, the second
        // that the partial one was cleaned up.
        QTRY_COMPARE(filesIn(pc.receivedFolder()), QStringList());
        QTRY_COMPARE(filesIn(pc.files.path()).filter(QStringLiteral(".partial")), QStringList());
    }

    // One picked file to the target the page shows, with what the page then says.
    void pickedFilesGoWhereTheTargetSays()
    {
        AccountCloudRig bob(m_cloud.origin());
        bob.signUp();
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        // The sender gets plain pointers to services that the rig owns, so the rig has to be
        // declared first and outlive it.
        PickedFileSender sender(rig.agentService.get(), rig.peers.get(), rig.friends.get());
        const PickedUpload file = rig.makeFile(QStringLiteral("notes.txt"), 2048);
        // A device that was never passed to pairWith, so no token exists for it and the error text
        // has to name "Den PC".
        RegisteredDevice unpaired;
        unpaired.name = QStringLiteral("Den PC");
        unpaired.agentId = QStringLiteral("den-pc");

        // The expected outcome lists ok, the error toast and the route label key, in that order.
        // For example, {true, {}, "cloud_relay"} is a successful send with no toast, and {false,
        // {}, {}} is one that failed without telling the user anything.
        struct Case {
            const char *what;
            SendTarget target;
            bool signedIn;
            SendOutcome expected;
        };
        // The order matters. The rig is signed in at the first case that asks for it and never
        // signed out, so a case with signedIn false has to stand before all cases with true.
        const QList<Case> cases {
            {"a friend while signed out", {SendTarget::Kind::Friend, {}, std::nullopt, bob.uid}, false,
                {false, QStringLiteral("Sign in to send files."), {}}},
            {"no PC chosen", {SendTarget::Kind::Pc, {}, std::nullopt, {}}, true, {false, {}, {}}},
            {"a PC without a token", {SendTarget::Kind::Pc, {}, unpaired, {}}, true,
                {false, TransferTexts::noPairingToken(QStringLiteral("Den PC")), {}}},
            {"a friend by storage", {SendTarget::Kind::Friend, {}, std::nullopt, bob.uid}, true,
                {true, {}, QStringLiteral("cloud_relay")}},
            // Neither the local agent nor a relay answers.
            {"the phone with no agent", {SendTarget::Kind::Mobile, {}, std::nullopt, {}}, true, {false, {}, {}}},
        };
        for (const Case &c : cases) {
            if (c.signedIn && !rig.account->signedIn()) {
                // signUp() has to come first because befriend needs the uid it sets. The
                // friendship lets the "a friend by storage" case through, and as no desktop is
                // registered for the recipient, that file goes to storage.
                rig.signUp();
                befriend(bob.uid, rig.uid);
            }
            const SendOutcome outcome = runTask(sender.sendOne(file, c.target));
            QVERIFY2(outcome.ok == c.expected.ok, c.what);
            // On a mismatch the message shows both the case and the toast that really came, e.g.
            // "no PC chosen: " followed by the unexpected text.
            QVERIFY2(outcome.errorToast == c.expected.errorToast,
                qPrintable(QString::fromUtf8(c.what) + u": "_s + outcome.errorToast));
            QVERIFY2(outcome.routeLabelKey == c.expected.routeLabelKey, c.what);
        }
    }

    void pickerLeavesOutWhatIsNotAFile()
    {
        QTemporaryDir dir;
        // Opening for writing is enough to create the file, so a.txt exists with 0 bytes. The
        // picker still returns it: emptiness is checked when sending to a friend, not when
        // picking.
        QFile(dir.filePath(QStringLiteral("a.txt"))).open(QIODevice::WriteOnly);
        QFile b(dir.filePath(QStringLiteral("b.bin")));
        b.open(QIODevice::WriteOnly);
        b.write("12345");
        b.close();
        // Four choices: a file, a folder, a path that does not exist and an empty file. Only the
        // first and the last are files, and they must come back in the order chosen, b.bin before
        // a.txt.
        const QStringList chosen {dir.filePath(QStringLiteral("b.bin")), dir.path(),
            dir.filePath(QStringLiteral("gone.txt")), dir.filePath(QStringLiteral("a.txt"))};
        // The chooser ignores its argument and returns all four paths each time. So when
        // pick(false) gives one entry, the picker itself has cut the list down. chosen is captured
        // by reference and has to outlive the picker.
        MobileUploadPicker picker([&chosen](bool) -> QCoro::Task<QStringList> { co_return chosen; });
        const QList<PickedUpload> many = runTask(picker.pick());
        QCOMPARE(many.size(), 2);
        QCOMPARE(many.at(0).name, QStringLiteral("b.bin"));
        QCOMPARE(many.at(0).size, 5);
        QCOMPARE(many.at(1).name, QStringLiteral("a.txt"));
        QCOMPARE(runTask(picker.pick(false)).size(), 1);
        MobileUploadPicker cancelled([](bool) -> QCoro::Task<QStringList> { co_return QStringList(); });
        QVERIFY(runTask(cancelled.pick()).isEmpty());
    }

    // A peer that takes the connection and then stops reading: the send
    // waits on the network, not on the file, and a cancel still ends it now.
    void cancelEndsASendToAPeerThatStoppedReading()
    {
        QTcpServer stalled;
        QVERIFY(stalled.listen(QHostAddress::LocalHost));
        // Keeps the accepted connections open for as long as the send runs. No reply is ever
        // written to them, so the upload cannot succeed by itself.
        QList<QTcpSocket *> held;
        QObject::connect(&stalled, &QTcpServer::newConnection, &stalled, [&] {
            while (QTcpSocket *socket = stalled.nextPendingConnection())
                held << socket; // never read
        });
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        const PickedUpload file = rig.makeFile(QStringLiteral("stuck.bin"), 128LL * 1024 * 1024);
        TransferProgress progress;
        PeerDesktopTransferService::PeerTarget target;
        target.peerName = QStringLiteral("Me");
        target.agentId = QStringLiteral("pc-stalled");
        target.token = peerToken;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(stalled.serverPort());
        target.routes = {{TransferRouteKind::P2p, base, std::nullopt}};
        // Cancel once the sent count has stood still for a while: the peer's buffers are full.
        qint64 lastSent = -1;
        // Compares the sent count with the one from the previous tick, 300 ms earlier. Counts of
        // 0, 4 MiB and 4 MiB at 300, 600 and 900 ms cancel at the third tick. Starting lastSent at
        // -1 keeps the first tick from matching.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &progress, [&] {
            // The check for more than 0 is needed because the count also stands still before the
            // first byte leaves, and a cancel then would not test a send in progress.
            if (progress.bytesSent() > 0 && progress.bytesSent() == lastSent)
                progress.cancel();
            lastSent = progress.bytesSent();
        });
        watch.start(300);
        QElapsedTimer clock;
        clock.start();
        // Stays -1 if the cancel is never signalled, so the check after the send can tell a
        // cancelled upload from one that ended for another reason.
        qint64 cancelledAt = -1;
        QObject::connect(
            &progress, &TransferProgress::cancelledChanged, &progress, [&] { cancelledAt = clock.elapsed(); });
        const FileTransferResult result = runTask(rig.peers->uploadPeer(file, target, &progress));
        QVERIFY(cancelledAt >= 0);
        // Measures from the cancel, not from the start, because the time until the count stands
        // still varies. Two seconds allow for a slow machine but not for waiting until the peer
        // answers.
        QVERIFY2(clock.elapsed() - cancelledAt < 2000, "the send went on after the cancel");
        QVERIFY(!result.ok);
        QCOMPARE(result.error, std::optional<QString>(QStringLiteral("Send cancelled.")));
        // Only now that the send is over. Deleting the sockets earlier would close the
        // connections, and the send would end by a network error instead of the cancel.
        qDeleteAll(held);
    }

    void toPhoneTriesTheNextRouteAfterARefusal()
    {
        Receiver pc(QStringLiteral("pc-phone"));
        FakeHttpServer local;
        QVERIFY(local.listen());
        // The local agent looks alive, since /ping succeeds, and only the file itself is refused.
        // This tests the step from a reachable agent that says "busy" to the next route, not the
        // handling of an absent one.
        local.on("GET", QStringLiteral("/ping"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}}));
        local.on("POST", QStringLiteral("/files/send_to_mobile"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("busy")}}));
        // The simulator's own URL takes the relay's place, so the second route leads straight to
        // pc-phone.
        TransferCloudRig rig(m_cloud.origin(), local.baseUrl(), pc.base);
        // The spaces are deliberate: the history must show "Gaming Rig", so the name has to be
        // trimmed before it is sent.
        rig.prefs.setString(QStringLiteral("main_pc_name"), QStringLiteral("  Gaming Rig "));
        rig.pairWith(QStringLiteral("pc-phone"), peerToken);
        // Selects the PC that the send is meant for. The pairing comes first so that its token is
        // already stored at this point.
        runTask(rig.identity->switchToDevice(QStringLiteral("pc-phone")));
        const PickedUpload file = rig.makeFile(QStringLiteral("photo.jpg"), 5000);
        QVERIFY(runTask(rig.agentService->sendFileToMobile(file, QStringLiteral("Pixel"))));
        QCOMPARE(local.count(QStringLiteral("/files/send_to_mobile")), 1);

        // The agent's history names the phone and this PC.
        const HttpResponse history
            = runTask(rig.api->get(QStringLiteral("/files/transfer/history"), 5s, true, pc.base));
        // If the history is missing or empty, this chain ends in an empty object instead of
        // crashing, and the first comparison below fails.
        const QJsonObject entry = QJsonDocument::fromJson(history.body)
                                      .object()
                                      .value(QStringLiteral("entries"))
                                      .toArray()
                                      .first()
                                      .toObject();
        QCOMPARE(entry.value(QStringLiteral("filename")).toString(), QStringLiteral("photo.jpg"));
        QCOMPARE(entry.value(QStringLiteral("direction")).toString(), QStringLiteral("sent"));
        QCOMPARE(entry.value(QStringLiteral("peer_name")).toString(), QStringLiteral("Pixel"));
        QCOMPARE(entry.value(QStringLiteral("sender_name")).toString(), QStringLiteral("Gaming Rig"));
        QCOMPARE(entry.value(QStringLiteral("size")).toInteger(), 5000);
    }

    // The friend's desktop is found on the LAN (here: the loopback prefix)
    // and takes the file with a one-time grant it confirms with the cloud.
    void friendDesktopByGrantOverTheLan()
    {
        const QString ann = newUser(QStringLiteral("Ann"));
        giveDesktop(ann, QStringLiteral("ann-pc"));
        Receiver pc(QStringLiteral("ann-pc"), {QStringLiteral("--cloud"), m_cloud.origin()});
        // Keeps the LAN search to this test: it probes only the simulator's port and listens for
        // beacons on a port that nothing here sends to. The desktop therefore has to be found by
        // the probe.
        ConfinedLanNetworkSource::Scope scope;
        scope.probePort = QUrl(pc.base).port();
        scope.beaconPort = freeUdpPort();
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl(), scope);
        rig.signUp();
        befriend(ann, rig.uid);

        const PickedUpload file = rig.makeFile(QStringLiteral("holiday.jpg"), 70000);
        const FileTransferResult result = runTask(rig.friends->sendToFriend(file, ann));
        QVERIFY2(result.ok, qPrintable(result.error.value_or(QString())));
        QCOMPARE(result.route, TransferRouteKind::P2p);
        QCOMPARE(digestOf(pc.received(QStringLiteral("holiday.jpg"))), digestOf(file.path));
        // No LAN address was stored beforehand, so this entry comes from the send itself: the
        // address where the desktop was found is kept for later.
        QCOMPARE(rig.lanStore.urlForAgent(QStringLiteral("ann-pc")), std::optional<QString>(pc.base));

        // A grant is good once, and only at the agent it was issued for.
        const std::optional<QJsonObject> grant = runTask(rig.peers->prepareGrant(ann, QString()));
        QVERIFY(grant);
        PeerDesktopTransferService::PeerTarget target;
        target.peerName = QStringLiteral("Ann");
        target.agentId = QStringLiteral("ann-pc");
        // The target carries a grant id and an upload token but no pairing token, since the sender
        // has never paired with this PC.
        target.grantId = grant->value(QStringLiteral("grantId")).toString();
        target.uploadToken = grant->value(QStringLiteral("uploadToken")).toString();
        target.routes = {{TransferRouteKind::P2p, pc.base, std::nullopt}};
        // The second agent is connected to the cloud as well, so it is able to check the grant,
        // and the refusal is about the grant belonging to ann-pc.
        Receiver other(QStringLiteral("other-pc"), {QStringLiteral("--cloud"), m_cloud.origin()});
        PeerDesktopTransferService::PeerTarget elsewhere = target;
        elsewhere.agentId = QStringLiteral("other-pc");
        elsewhere.routes = {{TransferRouteKind::P2p, other.base, std::nullopt}};
        QVERIFY(!runTask(rig.peers->uploadPeer(file, elsewhere, nullptr)).ok);
        QCOMPARE(filesIn(other.receivedFolder()), QStringList());
        // The order of these uploads matters. The attempt at the wrong agent comes first, so the
        // success here also shows that a refused attempt does not use the grant up. The same
        // target then fails, because this upload did.
        QVERIFY(runTask(rig.peers->uploadPeer(file, target, nullptr)).ok);
        QVERIFY(!runTask(rig.peers->uploadPeer(file, target, nullptr)).ok);
        // One file from sendToFriend and one from the accepted grant. Both were sent as
        // holiday.jpg, so the agent kept the first instead of overwriting it, and the refused
        // third upload left nothing behind.
        QCOMPARE(filesIn(pc.receivedFolder()).size(), 2);
    }

    // No desktop to send to: the file goes to storage under its last path
    // component, and the recipient is notified and can read the object.
    void friendWithoutDesktopByStorage()
    {
        AccountCloudRig bob(m_cloud.origin());
        bob.signUp();
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        rig.signUp();
        // Sets the display name that the notification must carry as fromName.
        runTask(rig.account->updateProfile(QStringLiteral("Cara"), std::nullopt));
        befriend(bob.uid, rig.uid);
        PickedUpload file = rig.makeFile(QStringLiteral("report.pdf"), 4096);
        // Only the name changes; path still points to the real file. Backslashes have to count as
        // separators on every platform, so that "C:\Users\cara\Documents\report.pdf" becomes
        // "report.pdf" and the folders of the sender's PC do not reach the recipient.
        file.name = QStringLiteral("C:\\Users\\cara\\Documents\\report.pdf");
        TransferProgress progress;
        const FileTransferResult result
            = runTask(rig.friends->sendToFriend(file, bob.uid, {}, QStringLiteral("friend"), &progress));
        QVERIFY2(result.ok, qPrintable(result.error.value_or(QString())));
        QCOMPARE(result.route, TransferRouteKind::Relay);
        QCOMPARE(progress.bytesSent(), 4096);

        const QList<DocumentSnapshot> notes
            = runTask(bob.documents->list(QStringLiteral("users/%1/fileNotifications").arg(bob.uid)));
        QCOMPARE(notes.size(), 1);
        const QVariantMap note = notes.first().data;
        QCOMPARE(note.value(QStringLiteral("fromUid")).toString(), rig.uid);
        QCOMPARE(note.value(QStringLiteral("fromName")).toString(), QStringLiteral("Cara"));
        QCOMPARE(note.value(QStringLiteral("filename")).toString(), QStringLiteral("report.pdf"));
        QCOMPARE(note.value(QStringLiteral("bytes")).toLongLong(), 4096);
        QCOMPARE(note.value(QStringLiteral("read")).toBool(), false);
        const QString storagePath = note.value(QStringLiteral("storagePath")).toString();
        // The object lies under the sender's uid, and 32 hex digits in front of the file name keep
        // two files of the same name apart. The dot is escaped so that it matches only a dot.
        static const QRegularExpression shape(
            QStringLiteral("^friend-files/%1/[0-9a-f]{32}_report\\.pdf$").arg(rig.uid));
        QVERIFY2(shape.match(storagePath).hasMatch(), qPrintable(storagePath));

        // Downloads with the recipient's own account, so this shows that the recipient may read an
        // object lying under the sender's uid. Using the sender's account would not prove that.
        FileStore bobFiles(&bob.http, bob.endpoints, bob.account.get());
        const QByteArray content = runTask(bobFiles.download(storagePath, 1 << 20));
        QFile original(file.path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(content, original.readAll());
    }

    // A recipient who is no friend: the backend refuses the notification,
    // the uploaded object is deleted and the backend's text is the error.
    void refusedNotificationDeletesTheObject()
    {
        AccountCloudRig stranger(m_cloud.origin());
        stranger.signUp();
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        rig.signUp();
        // Other cases leave objects in the shared cloud, so the count is compared with this
        // reading and not with zero. No befriend call is made here, which is what causes the
        // refusal.
        const int storedBefore = storedObjects();
        const FileTransferResult result
            = runTask(rig.friends->sendToFriend(rig.makeFile(QStringLiteral("x.txt"), 10), stranger.uid));
        QVERIFY(!result.ok);
        QCOMPARE(result.route, TransferRouteKind::Relay);
        QCOMPARE(result.error, std::optional<QString>(QStringLiteral("You can only send files to friends")));
        QCOMPARE(storedObjects(), storedBefore);
    }

    void friendSendsThatCannotStart()
    {
        TransferCloudRig rig(m_cloud.origin(), FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        const PickedUpload file = rig.makeFile(QStringLiteral("a.txt"), 5);
        // "someone" is not a real user, so these errors must come from checks made before the
        // recipient is looked up: first the sign-in, then the empty file.
        QCOMPARE(runTask(rig.friends->sendToFriend(file, QStringLiteral("someone"))).error,
            std::optional<QString>(QStringLiteral("Sign in to send files.")));
        rig.signUp();
        const FileTransferResult empty = runTask(
            rig.friends->sendToFriend(rig.makeFile(QStringLiteral("empty.txt"), 0), QStringLiteral("someone")));
        QCOMPARE(empty.error, std::optional<QString>(QStringLiteral("File is empty.")));
        QCOMPARE(empty.route, TransferRouteKind::Relay);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(SendingOnDevstackTest)
#include "test_sending_on_devstack.moc"
