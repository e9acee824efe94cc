// A file streamed as a POST body to a peer that answers in every way a
// plain HTTP server may: with a length, in chunks, until it closes, early,
// badly, too much, or not at all.
#include "core/cancellation.h"
#include "core/streamed_upload.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Reads the request (or only its head) and answers with raw bytes.
class ScriptedPeer : public QObject {
public:
    // Written to the socket byte for byte, so a test can send malformed or truncated HTTP. Set it
    // before the request arrives.
    QByteArray answer;
    // Answers as soon as the blank line after the headers is in, while the client is still sending
    // its body.
    bool answerAfterHeadOnly = false;
    // Keeps reading the request but writes nothing, which leaves the client waiting until its
    // timeout or a cancel.
    bool neverAnswer = false;
    // Raw bytes of the latest connection, headers included. It is cleared when a new connection
    // arrives, so read it before starting another upload.
    QByteArray received;

    // Port 0 lets the system pick a free port. Call this before url(), since serverPort() is 0
    // until the server listens.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/files/upload?x=1").arg(m_server.serverPort())); }

    ScriptedPeer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            received.clear();
            m_answered = false;
            // The socket is also the context object, so this handler goes away together with it.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received += socket->readAll();
                const qsizetype headEnd = received.indexOf("\r\n\r\n");
                // readyRead fires once per arriving piece, so a request is judged anew on each
                // call. The m_answered test stops a second answer when more body bytes come in
                // after an early one.
                if (headEnd < 0 || neverAnswer || m_answered)
                    return;
                // The search runs on a lower-case copy, so the header's spelling does not matter,
                // and the offset fits the original because lowering ASCII keeps lengths. The name,
                // colon and space take 16 bytes, so the number starts at at + 16 and runs to the
                // next line end.
                const qsizetype at = received.toLower().indexOf("content-length: ");
                const qint64 length = received.mid(at + 16, received.indexOf("\r\n", at) - at - 16).toLongLong();
                // A full request is the head, the 4 bytes of the blank line and the declared body.
                // With headEnd at 200 and a length of 1000, the answer waits for 1204 bytes.
                if (answerAfterHeadOnly || received.size() >= headEnd + 4 + length) {
                    m_answered = true;
                    socket->write(answer);
                    // An early answer keeps reading, as servers do, so the
                    // connection is not reset under the client's feet.
                    if (!answerAfterHeadOnly)
                        socket->disconnectFromHost();
                }
            });
        });
    }

    // Skips the first blank line, 4 bytes long. Later blank lines belong to the multipart body and
    // stay in the result.
    QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }

private:
    QTcpServer m_server;
    bool m_answered = false;
};

// Writes a file of exactly the given size and returns its path. The name is fixed, so a second
// call with the same folder overwrites the first file.
QString makeFile(const QTemporaryDir &dir, qint64 bytes)
{
    QFile file(dir.filePath(QStringLiteral("payload.bin")));
    file.open(QIODevice::WriteOnly);
    QByteArray block(1 << 16, '\0');
    // Multiplying by 7 runs through all 256 byte values before repeating, so the payload holds
    // zeros, carriage returns and line feeds, and a sender that treats it as text would be caught.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    // Whole 64 KiB blocks are written until less than one is left, then std::min trims the last. 3
    // << 20 bytes take 48 blocks.
    for (qint64 left = bytes; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return file.fileName();
}

// Builds an upload whose body on the wire is head, file bytes and tail in that order, which
// together form one multipart part. Tests change single fields of the result before sending.
StreamedUpload uploadOf(const QUrl &url, const QString &path)
{
    StreamedUpload upload;
    upload.url = url;
    upload.headers = {{"Authorization", "Bearer t"}};
    upload.contentType = "multipart/form-data; boundary=b";
    upload.head = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p\"\r\n\r\n";
    upload.filePath = path;
    upload.tail = "\r\n--b--\r\n";
    upload.timeout = 10s;
    return upload;
}

} // namespace

class StreamedUploadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("early");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body is exactly 15 bytes, matching the declared length.
        QTest::newRow("with a length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n{\"status\":\"ok\"}")
                                       << false << 200 << QByteArray(R"({"status":"ok"})");
        // Two chunks of 4 and 3 bytes, then the zero chunk that ends the body. The sizes and line
        // ends must be gone from the result, which leaves 7 bytes.
        QTest::newRow("in chunks") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n"
                                                 "3\r\n:1}\r\n0\r\n\r\n")
                                   << false << 200 << QByteArray(R"({"a":1})");
        // No length and no chunking, so the end of the body is marked by the peer closing the
        // connection.
        QTest::newRow("until it closes") << QByteArray("HTTP/1.0 201 Created\r\n\r\nstored") << false << 201
                                         << QByteArray("stored");
        // A refusal sent mid-upload must come back as a normal response with its status and body,
        // not as a network error.
        QTest::newRow("refused before the body")
            << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 2\r\n\r\nno") << true << 401
            << QByteArray("no");
    }
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, early);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        // Larger than what the connection queues at once, so an early answer comes mid-body.
        const qint64 size = early ? 24 << 20 : 3 << 20;
        const QString path = makeFile(dir, size);
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        peer.answer = answer;
        peer.answerAfterHeadOnly = early;
        StreamedUpload upload = uploadOf(peer.url(), path);
        qint64 progress = 0;
        // Keeps the last reported value, which is compared with the file size once the upload is
        // done.
        upload.onFileProgress = [&progress](qint64 sent) { progress = sent; };
        const HttpResponse response = runTask(upload.send());
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
        // After an early answer the peer may hold just part of the request, so the checks on
        // progress and content below do not apply.
        if (early)
            return;
        // Progress counts file bytes alone, without the multipart head and tail.
        QCOMPARE(progress, size);
        QVERIFY(peer.received.startsWith("POST /files/upload?x=1 HTTP/1.1\r\n"));
        QVERIFY(peer.received.contains("\r\nAuthorization: Bearer t\r\n"));
        // The length must be known before the file is sent. Here the head is 66 bytes and the tail
        // 9, so 3145728 file bytes give 3145803.
        QVERIFY(peer.received.contains(
            "\r\nContent-Length: " + QByteArray::number(upload.head.size() + size + upload.tail.size()) + "\r\n"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the whole body byte for byte, so a lost, repeated or reordered block fails
        // here.
        QCOMPARE(peer.body(), upload.head + file.readAll() + upload.tail);
    }

    void failures()
    {
        QTemporaryDir dir;
        const QString path = makeFile(dir, 1 << 20);
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        using Kind = std::optional<NetworkError::Kind>;
        // Sends one upload and returns the kind of NetworkError it ended with, or an empty
        // optional if it succeeded, so a missing error fails the comparison too.
        const auto kindOf = [&](const QByteArray &answer) -> Kind {
            peer.answer = answer;
            try {
                StreamedUpload upload = uploadOf(peer.url(), path);
                // Low enough that the 1000 byte case breaks the limit while the 50 byte case stays
                // under it.
                upload.maxAnswerBytes = 100;
                runTask(upload.send());
            } catch (const NetworkError &error) {
                return error.kind();
            }
            return std::nullopt;
        };
        QCOMPARE(kindOf("not http at all\r\n\r\n"), Kind(NetworkError::Kind::Other));
        // No body follows the headers, so the error has to come from the declared length and not
        // from counting received bytes.
        QCOMPARE(kindOf("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"), Kind(NetworkError::Kind::BodyTooLarge));
        // 50 bytes are promised but 9 arrive before the close. A short body must be an error, not
        // a truncated success.
        QCOMPARE(kindOf("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\ncut short"), Kind(NetworkError::Kind::Other));

        StreamedUpload refused = uploadOf(QUrl(FakeHttpServer::refusingUrl() + QStringLiteral("/x")), path);
        // The same object is sent twice: once to prove that it throws, once more to look at the
        // kind of the error.
        QVERIFY_THROWS_EXCEPTION(NetworkError, runTask(refused.send()));
        try {
            runTask(refused.send());
        } catch (const NetworkError &error) {
            QCOMPARE(error.kind(), NetworkError::Kind::ConnectionRefused);
        }
    }

    void aSilentPeerMeetsTheDeadlineOrTheCancel()
    {
        QTemporaryDir dir;
        const QString path = makeFile(dir, 1 << 20);
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        peer.neverAnswer = true;
        StreamedUpload timed = uploadOf(peer.url(), path);
        timed.timeout = 300ms;
        try {
            runTask(timed.send());
            QFAIL("no answer must not pass");
        } catch (const NetworkError &error) {
            QCOMPARE(error.kind(), NetworkError::Kind::Timeout);
            // The message must name the timeout that was set, here in milliseconds.
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("within 300 ms")));
        }

        Cancellation cancel;
        StreamedUpload cancelled = uploadOf(peer.url(), path);
        cancelled.cancel = &cancel;
        // The timer needs a running event loop, so it goes off while the upload below is being
        // waited for.
        QTimer::singleShot(100, &cancel, &Cancellation::cancel);
        QElapsedTimer clock;
        clock.start();
        try {
            runTask(cancelled.send());
            QFAIL("a cancel must end the exchange");
        } catch (const NetworkError &error) {
            QCOMPARE(error.kind(), NetworkError::Kind::Cancelled);
        }
        // This upload keeps the 10 s timeout from uploadOf, so ending within 5 s shows that the
        // cancel stopped it and not the deadline.
        QVERIFY(clock.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(StreamedUploadTest)
#include "test_streamed_upload.moc"
