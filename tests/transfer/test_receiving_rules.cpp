/*
 * Tests the rules for received files that need no cloud: size texts, image detection, file naming,
 * target folders, notification defaults, announcement wording and transfer history. Most tests
 * pass literal values to static or free functions and compare the results. Those that touch the
 * disk work in temporary folders that vanish with the test. The last one runs DesktopAgentService
 * against a fake HTTP server and swaps the server's reply between calls, so its steps depend on
 * their order.
 */
#include "agent/agent_rig.h"
#include "fixtures/fake_http_server.h"
#include "transfer/desktop_agent_service.h"
#include "transfer/file_notification_service.h"
#include "transfer/received_items.h"
#include "transfer/transfer_format.h"
#include "transfer/velstrom_downloads.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Returns the path so that a call can stand inside an initialiser. The QFile is destroyed on
// return, which flushes and closes it before the caller's code reads the file.
QString writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Follows the two steps of a real save: content goes into a partial file in the target folder,
// then commitUnique() takes ownership of it and gives it a free name. The pointer is null after
// the move. Only the final name is returned, which shows whether a number was added.
QString commitNamed(const QString &folder, const QString &name, const QByteArray &content)
{
    std::unique_ptr<QFile> partial = VelstromDownloads::openPartial(folder);
    partial->write(content);
    return QFileInfo(VelstromDownloads::commitUnique(std::move(partial), name)).fileName();
}

} // namespace

// Slots ending in "_data" fill the table for the slot of the same name. Types in addColumn, in the
// rows and in QFETCH must agree exactly, hence the qint64 casts in the size rows.
class ReceivingRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The last value before the unit changes: 1023 is still given in bytes, 1024 is the first
        // in KB.
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("1024") << qint64(1024) << QStringLiteral("1 KB");
        // 1536 / 1024 is 1.5, which shows as "2 KB" because KB values are rounded to whole
        // numbers.
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("2 KB");
        QTest::newRow("1 MiB") << qint64(1048576) << QStringLiteral("1.0 MB");
        // 1610612736 / 1073741824 is 1.5. From MB upwards one decimal is kept, so a whole value
        // reads "1.0 MB".
        QTest::newRow("1.5 GiB") << qint64(1610612736) << QStringLiteral("1.5 GB");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0 B");
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatBytes(bytes), text);
    }

    void imageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        // The extension is compared without regard to case.
        QTest::newRow("upper-case JPG") << QStringLiteral("holiday.JPG") << true;
        QTest::newRow("heic") << QStringLiteral("IMG_1.heic") << true;
        QTest::newRow("exe") << QStringLiteral("setup.exe") << false;
        QTest::newRow("ends in dot") << QStringLiteral("photo.") << false;
        // A bare "png" has no dot and therefore no extension, although the word itself is one.
        QTest::newRow("no dot") << QStringLiteral("png") << false;
        // The extension must belong to the last path component; the .jpg of the folder does not
        // count.
        QTest::newRow("folder looks like image") << QStringLiteral("a.jpg/readme") << false;
    }
    void imageNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, image);
        QCOMPARE(VelstromDownloads::isImageFilename(name), image);
    }

    // Whatever a sender calls a file, it lands inside the target folder.
    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("unix traversal") << QStringLiteral("../../etc/passwd") << QStringLiteral("passwd");
        // Backslashes separate components like slashes do, whatever platform the test runs on.
        QTest::newRow("windows path") << QStringLiteral("C:\\Users\\a\\report.pdf") << QStringLiteral("report.pdf");
        // A name that leaves nothing usable after cleaning is replaced by "file". That covers
        // "..", ".", the empty name and "dir/", whose last component is empty.
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("file");
        QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("file");
        QTest::newRow("empty") << QString() << QStringLiteral("file");
        QTest::newRow("trailing slash") << QStringLiteral("dir/") << QStringLiteral("file");
        // Each control character is replaced by one underscore, not removed: the newline and the
        // tab give a_b_c.txt.
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc.txt") << QStringLiteral("a_b_c.txt");
        QTest::newRow("windows forbidden") << QStringLiteral("x:y?.txt") << QStringLiteral("x_y_.txt");
        // Windows reserves device names such as CON and NUL in any letter case and even with an
        // extension, so both rows get a leading underscore.
        QTest::newRow("reserved") << QStringLiteral("CON") << QStringLiteral("_CON");
        QTest::newRow("reserved with extension") << QStringLiteral("nul.txt") << QStringLiteral("_nul.txt");
        // Windows does not keep dots and blanks at the end of a name. Stripping has to go on
        // through the mix of dot, blank and dot until a.txt is left.
        QTest::newRow("trailing dots") << QStringLiteral("a.txt. .") << QStringLiteral("a.txt");
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(VelstromDownloads::safeName(name), safe);
    }

    // The calls build on one another in the same folder, and their order decides the numbers.
    void takenNamesGetANumber()
    {
        QTemporaryDir dir;
        QCOMPARE(commitNamed(dir.path(), QStringLiteral("report.pdf"), "1"), QStringLiteral("report.pdf"));
        // The number goes before the extension and counts up from 1, so the third file becomes
        // report_2.pdf.
        QCOMPARE(commitNamed(dir.path(), QStringLiteral("report.pdf"), "2"), QStringLiteral("report_1.pdf"));
        QCOMPARE(commitNamed(dir.path(), QStringLiteral("report.pdf"), "3"), QStringLiteral("report_2.pdf"));
        QCOMPARE(commitNamed(dir.path(), QStringLiteral("notes"), "4"), QStringLiteral("notes"));
        // Without an extension the number is put at the end. Counting is per name: notes starts at
        // 1 although report has already reached 2.
        QCOMPARE(commitNamed(dir.path(), QStringLiteral("notes"), "5"), QStringLiteral("notes_1"));
        // Nothing partial stays behind, and the first file kept its content.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
        // The later commits carried "2" and "3", so reading "1" here shows that the taken name was
        // not overwritten.
        QFile first(dir.filePath(QStringLiteral("report.pdf")));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("1"));
    }

    void foldersFollowTheSystemFolders()
    {
        QTemporaryDir root;
        // The first path is the system's download folder, the second its documents folder.
        VelstromDownloads withDownloads(
            {root.filePath(QStringLiteral("Downloads")), root.filePath(QStringLiteral("Docs"))});
        QCOMPARE(withDownloads.velstromFolder(), root.filePath(QStringLiteral("Downloads/Velstrom")));
        QCOMPARE(withDownloads.galleryFolder(), root.filePath(QStringLiteral("Docs/Velstrom/Pictures")));
        // Nothing in this test creates the folder, so asking for its path must have done so.
        QVERIFY(QFileInfo(withDownloads.galleryFolder()).isDir());
        // With no download folder, received files go to a Velstrom folder under the documents
        // instead.
        VelstromDownloads withoutDownloads({QString(), root.filePath(QStringLiteral("Docs"))});
        QCOMPARE(withoutDownloads.velstromFolder(), root.filePath(QStringLiteral("Docs/Velstrom")));
    }

    void notificationDefaults()
    {
        // A document without fields still gives a usable notification: texts and size get
        // defaults, while storage path and time stay unset.
        const FriendFileNotification empty = FriendFileNotification::fromDocument(QStringLiteral("n1"), {});
        QCOMPARE(empty.fromName, QStringLiteral("Friend"));
        QCOMPARE(empty.filename, QStringLiteral("file"));
        QCOMPARE(empty.bytes, 0);
        QVERIFY(!empty.storagePath && !empty.createdAt);
        // A size stored as text is converted, "2048" to 2048, while the unreadable "lots" further
        // down becomes 0 and is no error.
        const FriendFileNotification text = FriendFileNotification::fromDocument(QStringLiteral("n2"),
            {{QStringLiteral("bytes"), QStringLiteral("2048")},
                {QStringLiteral("storagePath"), QStringLiteral("friend-files/a/b")},
                {QStringLiteral("createdAt"), QDateTime::fromSecsSinceEpoch(1000)}});
        QCOMPARE(text.bytes, 2048);
        QCOMPARE(text.storagePath, std::optional<QString>(QStringLiteral("friend-files/a/b")));
        QCOMPARE(text.createdAt, std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1000)));
        QCOMPARE(FriendFileNotification::fromDocument(
                     QStringLiteral("n3"), {{QStringLiteral("bytes"), QStringLiteral("lots")}})
                     .bytes,
            0);
    }

    void announcementTexts()
    {
        const QVariantMap ann {
            {QStringLiteral("fromName"), QStringLiteral("Ann")}, {QStringLiteral("filename"), QStringLiteral("a.pdf")}};
        // The second argument hides the file name. The sender's name remains in both cases.
        QCOMPARE(FileNotificationService::announcement(ann, false), QStringLiteral("Ann sent you a.pdf"));
        QCOMPARE(FileNotificationService::announcement(ann, true), QStringLiteral("Ann sent you a file"));
        // Without fields the sentence is still complete. The sender reads "A friend" here, whereas
        // fromDocument() fills in "Friend".
        QCOMPARE(FileNotificationService::announcement({}, false), QStringLiteral("A friend sent you a file"));
    }

    void historyEntries()
    {
        // The three elements are a complete entry with its size as text, an entry with nothing but
        // a fractional size, and a number in place of an object.
        const QList<TransferHistoryEntry> entries
            = DesktopAgentService::entriesOf("{\"entries\":[{\"filename\":\"a.jpg\",\"size\":\"12\",\"direction\":"
                                             "\"received\",\"peer_name\":\"Pixel\"},{\"size\":1.9},7]}");
        // The 7 is not an object but still counts as an entry, so the list keeps the length of the
        // array.
        QCOMPARE(entries.size(), 3);
        // The outer parentheses are needed: the preprocessor would otherwise take the commas
        // inside the braces as separators of macro arguments.
        QCOMPARE(entries.at(0),
            (TransferHistoryEntry {QStringLiteral("a.jpg"), 12, QStringLiteral("received"), QStringLiteral("Pixel")}));
        // A missing direction is read as "sent", missing texts stay empty, and 1.9 is cut to 1.
        QCOMPARE(entries.at(1), (TransferHistoryEntry {QString(), 1, QStringLiteral("sent"), QString()}));
        QVERIFY(DesktopAgentService::entriesOf("<html>").isEmpty());
    }

    // The agent answers with an empty list: the local history file is read.
    void historyFallsBackToTheLocalFile()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.on("GET", QStringLiteral("/files/transfer/history"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("entries"), QJsonArray {}}}));
        QTemporaryDir dir;
        // The file name differs from the one the agent reports later, so the assertions can tell
        // which source was used.
        const QString file = writeFile(dir.filePath(QStringLiteral("transfer_history.json")),
            "{\"entries\":[{\"filename\":\"from-file.txt\",\"size\":5,\"direction\":\"received\"}]}");
        AgentRig rig(agent.baseUrl());
        DesktopAgentService::Options options;
        options.historyFile = file;
        // The two null dependencies are not needed for fetching the history.
        DesktopAgentService service({&rig.http, rig.api.get(), nullptr, nullptr, rig.env.get()}, options);
        QList<TransferHistoryEntry> entries = runTask(service.fetchTransferHistory());
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().filename, QStringLiteral("from-file.txt"));

        // Registering the same route again replaces the empty reply. The local file still exists,
        // so this shows that a non-empty answer from the agent wins over it.
        agent.on("GET", QStringLiteral("/files/transfer/history"),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("entries"),
                    QJsonArray {QJsonObject {{QStringLiteral("filename"), QStringLiteral("live.txt")}}}}}));
        entries = runTask(service.fetchTransferHistory());
        QCOMPARE(entries.first().filename, QStringLiteral("live.txt"));

        options.historyFile = dir.filePath(QStringLiteral("missing.json"));
        agent.on("GET", QStringLiteral("/files/transfer/history"), FakeHttpServer::Reply::html("<html></html>"));
        // A second service is built because the path of the history file is passed in at
        // construction. With an unreadable reply and no file to fall back on, the result is an
        // empty list.
        DesktopAgentService noFile({&rig.http, rig.api.get(), nullptr, nullptr, rig.env.get()}, options);
        QVERIFY(runTask(noFile.fetchTransferHistory()).isEmpty());
    }
};

// Supplies the event loop that the fake server and the HTTP client need, without requiring a
// display.
QTEST_GUILESS_MAIN(ReceivingRulesTest)
#include "test_receiving_rules.moc"
