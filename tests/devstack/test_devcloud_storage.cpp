/*
 * Drives a running dev cloud process over HTTP and checks its Firebase Storage endpoints: media,
 * multipart and resumable uploads, downloads, deletes, name checks, write rules and the size
 * limit. The process and three signed-up accounts are set up once and shared by the tests, which
 * keep apart by storing under different object names. A test takes an account's headers and a
 * percent-encoded object name, sends a request, and compares status, metadata and bytes. Objects
 * stored by one account are also read as another to check access. Setup must start the server
 * before the client can learn its origin and sign accounts up.
 */
#include "devcloud_test_api.h"

#include "fixtures/dev_cloud_process.h"
#include "fixtures/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {
// Handed to the server as its upload limit, 4194304 bytes. The other uploads here must stay below
// it, and the refusal message is expected to contain this number in decimal.
constexpr qint64 kLimit = 4 * 1024 * 1024;

// Fills whole 32-bit words and copies out just the bytes asked for. For 3145745 bytes, (3145745 +
// 3) / 4 gives 786437 words or 3145748 bytes, and the last three are dropped. The returned array
// is a deep copy, so it outlives the local word list.
QByteArray randomBytes(qint64 size)
{
    QList<quint32> words((size + 3) / 4);
    QRandomGenerator::global()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

// Slashes are escaped too, so "a/b" becomes "a%2Fb" and a whole object name fits in one path
// segment or one query value. Sending the name unescaped would turn its slashes into path
// separators.
QString encoded(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// Reads error.message from a JSON answer. A missing level gives an empty object or string in Qt,
// so an answer of another shape makes the comparison fail rather than crash the test.
QString message(const HttpResponse &response)
{
    return DevCloudApi::json(response)
        .value(QStringLiteral("error"))
        .toObject()
        .value(QStringLiteral("message"))
        .toString();
}
} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot's _data partner
// before it. The accounts keep their uids for the whole run, so a name built from a uid stays
// owned by the same account in each test.
class TestDevCloudStorage : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    DevCloudApi m_api;
    // Uploads and owns the objects; its uid is the folder or file name that the write rules
    // compare against.
    DevCloudApi::Account m_sender;
    // Named as recipientUid in some uploads, which lets it read an object it does not own.
    DevCloudApi::Account m_recipient;
    // Neither owner nor recipient, so it stands for a signed-in user who must be kept out. Its uid
    // also replaces OTHER in the data rows.
    DevCloudApi::Account m_stranger;

    // Returns a fresh list that callers extend with their own upload headers. The scheme word is
    // "Firebase", not "Bearer".
    static HttpHeaders auth(const DevCloudApi::Account &account)
    {
        return {{"Authorization", "Firebase " + account.idToken.toUtf8()}};
    }

    // The name is escaped here but the query is appended as it stands, so callers pass it with its
    // leading question mark and already encoded. Without a query the path addresses the object's
    // metadata, and with alt=media its bytes.
    QString objectPath(const QString &name, const QString &query = {}) const
    {
        return QStringLiteral("/firebasestorage.googleapis.com/v0/b/velstrom-dev.appspot.com/o/") + encoded(name)
            + query;
    }

    // The SDK's multipart form: JSON metadata, then the bytes.
    HttpResponse uploadMultipart(
        const QString &name, const QByteArray &data, const QJsonObject &metadata, const DevCloudApi::Account &account)
    {
        const QByteArray boundary = "velstrom-boundary-7f3a";
        // Each part is headers, a blank line, then content. The line break before a boundary
        // belongs to the delimiter and not to the data, so the stored size must equal data.size()
        // exactly. The second part takes its type from the contentType entry in the metadata,
        // which callers therefore supply.
        QByteArray body = "--" + boundary + "\r\nContent-Type: application/json; charset=utf-8\r\n\r\n"
            + QJsonDocument(metadata).toJson(QJsonDocument::Compact) + "\r\n--" + boundary
            + "\r\nContent-Type: " + metadata.value(QStringLiteral("contentType")).toString().toUtf8() + "\r\n\r\n"
            + data + "\r\n--" + boundary + "--\r\n";
        HttpHeaders headers = auth(account);
        headers.push_back({"X-Goog-Upload-Protocol", "multipart"});
        headers.push_back({"Content-Type", "multipart/related; boundary=" + boundary});
        return m_api.send("POST",
            QStringLiteral("/firebasestorage.googleapis.com/v0/b/velstrom-dev.appspot.com/o?name=") + encoded(name),
            body, headers);
    }

    // Sends the bare bytes as the request body. The object name travels in the query alone, and no
    // custom metadata such as recipientUid goes with it.
    HttpResponse uploadMedia(const QString &name, const QByteArray &data, const DevCloudApi::Account &account)
    {
        HttpHeaders headers = auth(account);
        headers.push_back({"Content-Type", "application/octet-stream"});
        return m_api.send("POST",
            QStringLiteral("/firebasestorage.googleapis.com/v0/b/velstrom-dev.appspot.com/o?name=") + encoded(name),
            data, headers);
    }

private Q_SLOTS:
    // Runs once before the tests. The origin is known after a successful start, and signing up
    // needs it, so the order of these steps matters.
    void initTestCase()
    {
        QVERIFY2(m_cloud.start({.maxUploadBytes = kLimit}), qPrintable(m_cloud.errorOutput()));
        m_api.setOrigin(m_cloud.origin());
        m_sender = m_api.signUp(QStringLiteral("sender@example.com"));
        m_recipient = m_api.signUp(QStringLiteral("recipient@example.com"));
        m_stranger = m_api.signUp(QStringLiteral("stranger@example.com"));
    }

    void uploadDownloadAndDeleteWithMetadata()
    {
        // The second segment is the sender's own uid, as the write rules demand for this folder.
        const QString name = QStringLiteral("friend-files/%1/r4nd0m_report.txt").arg(m_sender.uid);
        const QByteArray data = "quarterly figures\n";
        // The recipientUid entry is what separates the recipient from the stranger in the reads
        // below: the first gets the bytes, the second a 403.
        const HttpResponse uploaded = uploadMultipart(name, data,
            {{QStringLiteral("name"), name}, {QStringLiteral("contentType"), QStringLiteral("text/plain")},
                {QStringLiteral("metadata"),
                    QJsonObject {{QStringLiteral("recipientUid"), m_recipient.uid},
                        {QStringLiteral("filename"), QStringLiteral("report.txt")}}}},
            m_sender);
        QCOMPARE(uploaded.status, 200);
        const QJsonObject metadata = DevCloudApi::json(uploaded);
        QCOMPARE(metadata.value(QStringLiteral("name")).toString(), name);
        // The size comes as a JSON string, not a number, so these 18 bytes are reported as "18".
        // Reading it with toInt() on the JSON value would give 0.
        QCOMPARE(metadata.value(QStringLiteral("size")).toString(), QString::number(data.size()));
        QCOMPARE(metadata.value(QStringLiteral("contentType")).toString(), QStringLiteral("text/plain"));
        // The hash is the base64 form of the raw MD5 digest, not the usual hex text.
        QCOMPARE(metadata.value(QStringLiteral("md5Hash")).toString(),
            QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toBase64()));
        QCOMPARE(metadata.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("filename")).toString(),
            QStringLiteral("report.txt"));
        // The field may hold several tokens separated by commas, and any text without a comma is
        // returned whole. The first one is enough for the link download below.
        const QString token = metadata.value(QStringLiteral("downloadTokens")).toString().section(u',', 0, 0);
        QVERIFY(!token.isEmpty());

        // The same path without alt=media answers with the metadata document instead of the
        // content.
        QCOMPARE(DevCloudApi::json(m_api.send("GET", objectPath(name), std::nullopt, auth(m_sender)))
                     .value(QStringLiteral("size"))
                     .toString(),
            QString::number(data.size()));
        const HttpResponse bySender
            = m_api.send("GET", objectPath(name, QStringLiteral("?alt=media")), std::nullopt, auth(m_sender));
        QCOMPARE(bySender.status, 200);
        QCOMPARE(bySender.body, data);
        QCOMPARE(bySender.header("Content-Type"), QByteArray("text/plain"));
        QCOMPARE(
            m_api.send("GET", objectPath(name, QStringLiteral("?alt=media")), std::nullopt, auth(m_recipient)).body,
            data);
        // No Authorization header is sent here, so the token in the query is what grants access.
        QCOMPARE(m_api.send("GET", objectPath(name, QStringLiteral("?alt=media&token=") + token)).body, data);
        QCOMPARE(
            m_api.send("GET", objectPath(name, QStringLiteral("?alt=media")), std::nullopt, auth(m_stranger)).status,
            403);
        // Also sent without an account: a token that does not match gives 403 rather than falling
        // back to some public access.
        QCOMPARE(m_api.send("GET", objectPath(name, QStringLiteral("?alt=media&token=wrong"))).status, 403);
        // Only the owner deletes.
        QCOMPARE(m_api.send("DELETE", objectPath(name), std::nullopt, auth(m_recipient)).status, 403);

        // The 204 shows as well that the recipient's refused delete left the object in place,
        // since a missing one would not be there to delete.
        QCOMPARE(m_api.send("DELETE", objectPath(name), std::nullopt, auth(m_sender)).status, 204);
        // Asked by the owner, who could read it a moment ago, so the answer reflects the missing
        // object and not a missing right. The code in the error body must agree with the HTTP
        // status.
        const HttpResponse gone
            = m_api.send("GET", objectPath(name, QStringLiteral("?alt=media")), std::nullopt, auth(m_sender));
        QCOMPARE(gone.status, 404);
        QCOMPARE(
            DevCloudApi::json(gone).value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(),
            404);
    }

    void largeUploadStreamsToAFileNamedById()
    {
        const QString name = QStringLiteral("friend-files/%1/big_capture.bin").arg(m_sender.uid);
        // 3145745 bytes: large, yet under the 4194304 limit. The odd 17 bytes leave an incomplete
        // final block whatever power-of-two block size above one is used for copying.
        const QByteArray data = randomBytes(3 * 1024 * 1024 + 17);
        const HttpResponse uploaded = uploadMedia(name, data, m_sender);
        QCOMPARE(uploaded.status, 200);
        QCOMPARE(DevCloudApi::json(uploaded).value(QStringLiteral("size")).toString(), QString::number(data.size()));
        const HttpResponse downloaded
            = m_api.send("GET", objectPath(name, QStringLiteral("?alt=media")), std::nullopt, auth(m_sender));
        QCOMPARE(downloaded.status, 200);
        QVERIFY(downloaded.body == data);

        // Object bytes live under generated ids, never under the client's name.
        QDirIterator files(m_cloud.dataDir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Looks at the whole path, so neither a file name nor a directory may reveal the
            // object name or the uid. The scan also covers files left by tests that ran earlier.
            QVERIFY2(!path.contains(QStringLiteral("big_capture")) && !path.contains(m_sender.uid), qPrintable(path));
        }
    }

    // Qt's own multipart encoder, streaming the file part from disk.
    void qtMultipartUploadIsAccepted()
    {
        const QString name = QStringLiteral("friend-files/%1/qt_part.bin").arg(m_sender.uid);
        const QByteArray data = randomBytes(1536 * 1024);
        // The part reads from this file while the request is in flight, and setBodyDevice() does
        // not take ownership. It must stay open until runTask() has returned, which a local of
        // this function does.
        QTemporaryFile source;
        QVERIFY(source.open());
        source.write(data);
        source.flush();
        // Writing left the position at the end. The part is read from the current position on, so
        // without the rewind it would be empty.
        source.seek(0);

        auto *multipart = new QHttpMultiPart(QHttpMultiPart::RelatedType);
        QHttpPart metadata;
        metadata.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
        metadata.setBody(QJsonDocument(
            QJsonObject {{QStringLiteral("name"), name},
                {QStringLiteral("contentType"), QStringLiteral("application/x-test")},
                {QStringLiteral("metadata"), QJsonObject {{QStringLiteral("recipientUid"), m_recipient.uid}}}})
                             .toJson(QJsonDocument::Compact));
        QHttpPart bytes;
        bytes.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-test"));
        bytes.setBodyDevice(&source);
        multipart->append(metadata);
        multipart->append(bytes);
        HttpHeaders headers = auth(m_sender);
        // No Content-Type is added to this list, because the boundary is chosen inside
        // QHttpMultiPart and not here.
        headers.push_back({"X-Goog-Upload-Protocol", "multipart"});
        const QUrl url(m_cloud.origin()
            + QStringLiteral("/firebasestorage.googleapis.com/v0/b/velstrom-dev.appspot.com/o?name=") + encoded(name));
        const HttpResponse uploaded
            = runTask(m_api.http().sendMultipart(url, headers, multipart, std::chrono::seconds(15)));
        QCOMPARE(uploaded.status, 200);
        QCOMPARE(DevCloudApi::json(uploaded).value(QStringLiteral("size")).toString(), QString::number(data.size()));
        QCOMPARE(DevCloudApi::json(uploaded).value(QStringLiteral("contentType")).toString(),
            QStringLiteral("application/x-test"));
        QVERIFY(m_api.send("GET", objectPath(name, QStringLiteral("?alt=media")), std::nullopt, auth(m_recipient)).body
            == data);
    }

    // Walks through one upload session: start, a first chunk, a status query, a refused chunk,
    // then the last chunk with finalize.
    void resumableUploadInChunks()
    {
        const QString name = QStringLiteral("profile_showcase/%1/banner/1700000000000.jpg").arg(m_sender.uid);
        // 263144 bytes, sent as one chunk of 262144 and a final one of 1000.
        const QByteArray data = randomBytes(256 * 1024 + 1000);
        HttpHeaders start = auth(m_sender);
        start.push_back({"X-Goog-Upload-Protocol", "resumable"});
        start.push_back({"X-Goog-Upload-Command", "start"});
        // The start request carries metadata but none of the content, so the length and type of
        // the coming bytes are announced in headers of their own.
        start.push_back({"X-Goog-Upload-Header-Content-Length", QByteArray::number(data.size())});
        start.push_back({"X-Goog-Upload-Header-Content-Type", "image/jpeg"});
        start.push_back({"Content-Type", "application/json"});
        const HttpResponse started = m_api.send("POST",
            QStringLiteral("/firebasestorage.googleapis.com/v0/b/velstrom-dev.appspot.com/o?name=") + encoded(name),
            QByteArray(R"({"contentType":"image/jpeg"})"), start);
        QCOMPARE(started.status, 200);
        QCOMPARE(started.header("X-Goog-Upload-Status"), QByteArray("active"));
        const QUrl uploadUrl(QString::fromLatin1(started.header("X-Goog-Upload-URL")));
        QVERIFY(uploadUrl.isValid());
        QCOMPARE(uploadUrl.host(), QStringLiteral("127.0.0.1"));
        // The server returns an absolute URL while send() takes a path and query below the origin,
        // so the host part is cut off. FullyEncoded keeps the percent escapes; decoding them could
        // change which session is addressed.
        const QString target = uploadUrl.path(QUrl::FullyEncoded) + u'?' + uploadUrl.query(QUrl::FullyEncoded);

        // The offset says where these bytes begin in the object and must equal the count received
        // so far.
        const auto chunk = [&](const QByteArray &command, qint64 offset, const QByteArray &bytes) {
            HttpHeaders headers = auth(m_sender);
            headers.push_back({"X-Goog-Upload-Command", command});
            headers.push_back({"X-Goog-Upload-Offset", QByteArray::number(offset)});
            return m_api.send("POST", target, bytes, headers);
        };
        const HttpResponse first = chunk("upload", 0, data.left(256 * 1024));
        QCOMPARE(first.status, 200);
        QCOMPARE(first.header("X-Goog-Upload-Status"), QByteArray("active"));
        QCOMPARE(chunk("query", 0, {}).header("X-Goog-Upload-Size-Received"), QByteArray::number(256 * 1024));
        // The finalizing chunk below still succeeds at offset 262144, so a refused chunk neither
        // adds bytes nor ends the session.
        QCOMPARE(chunk("upload", 5, data.mid(5)).status, 400); // a wrong offset is refused
        // One header carries both commands: the remaining 1000 bytes are appended, then the object
        // is completed, and the answer holds its metadata.
        const HttpResponse last = chunk("upload, finalize", 256 * 1024, data.mid(256 * 1024));
        QCOMPARE(last.status, 200);
        QCOMPARE(last.header("X-Goog-Upload-Status"), QByteArray("final"));
        QCOMPARE(DevCloudApi::json(last).value(QStringLiteral("contentType")).toString(), QStringLiteral("image/jpeg"));
        // No recipientUid was given for this object, yet the second account can read it, unlike
        // the stranger's attempt on a friend file.
        QVERIFY(m_api.send("GET", objectPath(name, QStringLiteral("?alt=media")), std::nullopt, auth(m_recipient)).body
            == data);
    }

    // OWN and OTHER are placeholders that the test replaces with real uids before sending.
    void namesThatClimbOutAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        // Starts with the sender's own folder but would resolve into another user's, so a plain
        // prefix comparison would let it through.
        QTest::newRow("parent segment") << "friend-files/OWN/../OTHER/x.txt";
        QTest::newRow("dot segment") << "friend-files/OWN/./x.txt";
        QTest::newRow("absolute") << "/friend-files/OWN/x.txt";
        QTest::newRow("backslashes") << "friend-files\\OWN\\..\\x.txt";
        // Joined from pieces so that a real zero character sits between the two letters; it
        // travels as %00.
        QTest::newRow("nul") << QStringLiteral("friend-files/OWN/a") + QChar(0) + QStringLiteral("b");
        QTest::newRow("empty segment") << "friend-files/OWN//x.txt";
        QTest::newRow("trailing parent") << "friend-files/OWN/..";
    }

    void namesThatClimbOutAreRefused()
    {
        QFETCH(QString, name);
        name.replace(QStringLiteral("OWN"), m_sender.uid).replace(QStringLiteral("OTHER"), m_stranger.uid);
        const HttpResponse upload = uploadMedia(name, "x", m_sender);
        QCOMPARE(upload.status, 400);
        QCOMPARE(message(upload), QStringLiteral("Invalid object name."));
        // Reading and deleting give 400 too, not 404, so a bad name is turned down before it is
        // looked up.
        QCOMPARE(m_api.send("GET", objectPath(name, QStringLiteral("?alt=media")), std::nullopt, auth(m_sender)).status,
            400);
        QCOMPARE(m_api.send("DELETE", objectPath(name), std::nullopt, auth(m_sender)).status, 400);
    }

    void writeRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("expected");
        QTest::newRow("own friend file") << "friend-files/OWN/id_a.txt" << true << 200;
        QTest::newRow("own profile photo") << "profile_photos/OWN.jpg" << true << 200;
        QTest::newRow("own showcase") << "profile_showcase/OWN/setup/1.jpg" << true << 200;
        QTest::newRow("someone's friend folder") << "friend-files/OTHER/id_a.txt" << true << 403;
        QTest::newRow("someone's profile photo") << "profile_photos/OTHER.jpg" << true << 403;
        // The name begins with the sender's uid but goes on with "extra", so the rule has to match
        // the uid as a whole and not as a prefix.
        QTest::newRow("uid as a prefix") << "profile_photos/OWNextra.jpg" << true << 403;
        // The folder without a file below it is not a valid target, even for its owner.
        QTest::newRow("friend folder itself") << "friend-files/OWN" << true << 403;
        QTest::newRow("elsewhere") << "public/OWN/a.txt" << true << 403;
        // The folder is the sender's, but the request names no account. The expected answer is
        // 403, not 401.
        QTest::newRow("no token") << "friend-files/OWN/id_b.txt" << false << 403;
    }

    void writeRules()
    {
        QFETCH(QString, name);
        QFETCH(bool, signedIn);
        QFETCH(int, expected);
        name.replace(QStringLiteral("OWN"), m_sender.uid).replace(QStringLiteral("OTHER"), m_stranger.uid);
        DevCloudApi::Account anonymous;
        HttpHeaders headers = signedIn ? auth(m_sender) : HttpHeaders {};
        headers.push_back({"Content-Type", "text/plain"});
        const HttpResponse response = m_api.send("POST",
            QStringLiteral("/firebasestorage.googleapis.com/v0/b/velstrom-dev.appspot.com/o?name=") + encoded(name),
            QByteArray("data"), headers);
        QCOMPARE(response.status, expected);
        if (expected == 403)
            QVERIFY(message(response).startsWith(QStringLiteral("Permission denied.")));
    }

    void oversizedUploadsAreRefused()
    {
        const QString name = QStringLiteral("friend-files/%1/too_big.bin").arg(m_sender.uid);
        // One byte over, 4194305 in all. The message must state the limit itself.
        const HttpResponse media = uploadMedia(name, randomBytes(kLimit + 1), m_sender);
        QCOMPARE(media.status, 403);
        QVERIFY(message(media).contains(QString::number(kLimit)));
        const HttpResponse multipart = uploadMultipart(name, randomBytes(kLimit + 1),
            {{QStringLiteral("contentType"), QStringLiteral("application/octet-stream")}}, m_sender);
        QCOMPARE(multipart.status, 403);
        HttpHeaders start = auth(m_sender);
        start.push_back({"X-Goog-Upload-Protocol", "resumable"});
        start.push_back({"X-Goog-Upload-Command", "start"});
        // Nothing but the announced length is too large here, since the body is just "{}". The
        // refusal has to come at the start, before any content is sent.
        start.push_back({"X-Goog-Upload-Header-Content-Length", QByteArray::number(kLimit + 1)});
        QCOMPARE(m_api
                     .send("POST",
                         QStringLiteral("/firebasestorage.googleapis.com/v0/b/velstrom-dev.appspot.com/o?name=")
                             + encoded(name),
                         QByteArray("{}"), start)
                     .status,
            403);
        // The sender may read this name, so 404 shows that none of the three refused uploads left
        // an object behind.
        QCOMPARE(m_api.send("GET", objectPath(name), std::nullopt, auth(m_sender)).status, 404);
        // Exactly at the limit is fine, and the server still serves.
        QCOMPARE(uploadMedia(name, randomBytes(kLimit), m_sender).status, 200);
    }
};

// Runs the tests with a QCoreApplication, which supplies the event loop without needing a display.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDevCloudStorage)
#include "test_devcloud_storage.moc"
