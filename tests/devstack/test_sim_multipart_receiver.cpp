// The development agent's multipart receiver, fed the same upload in pieces
// of every awkward size: a delimiter may arrive split anywhere, and bytes that
// only look like the start of one belong to the file.
#include "sim_multipart_receiver.h"

#include <QTemporaryDir>
#include <QTest>

using velstrom::sim::SimMultipartReceiver;

namespace {

const QByteArray boundary = "velstrom-0123456789abcdef";

QByteArray fileContent()
{
    QByteArray content;
    for (int i = 0; i < 4000; ++i)
        content += char(i * 131 % 251);
    // Near-misses of the delimiter, at the start, inside and at the end.
    content.prepend("\r\n--velstrom-0123");
    content.insert(1000, "\r\n--" + boundary.chopped(1) + "\r\n\r\n--");
    content.insert(2500, "\r\r\n-\r\n--velstrom-");
    content += "\r\n--velstrom-0123456789abcde";
    return content;
}

QByteArray body(const QByteArray &content)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n" + "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n"
        + content + "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"after\"\r\n\r\nworld\r\n--"
        + boundary + "--\r\n";
}

} // namespace

class TestSimMultipartReceiver : public QObject {
    Q_OBJECT

    static void receiveAndCheck(const QList<QByteArray> &pieces, const QByteArray &content)
    {
        QTemporaryDir folder;
        SimMultipartReceiver receiver(boundary, folder.path());
        for (const QByteArray &piece : pieces)
            QVERIFY2(receiver.feed(piece), qPrintable(receiver.error()));
        QVERIFY(receiver.complete());
        QCOMPARE(receiver.fields().value(QStringLiteral("note")), QStringLiteral("hello"));
        QCOMPARE(receiver.fields().value(QStringLiteral("after")), QStringLiteral("world"));
        QVERIFY(receiver.file());
        QCOMPARE(receiver.file()->fileName, QStringLiteral("a.bin"));
        QCOMPARE(receiver.file()->size, content.size());
        const QString target = folder.filePath(QStringLiteral("a.bin"));
        QVERIFY(receiver.commitTo(target));
        QFile received(target);
        QVERIFY(received.open(QIODevice::ReadOnly));
        QCOMPARE(received.readAll(), content);
    }

private Q_SLOTS:
    void fileArrivesWholeHoweverTheBodyIsCut_data()
    {
        QTest::addColumn<int>("pieceSize");
        for (int size : {1, 2, 3, 7, 28, 29, 30, 31, 32, 33, 64, 999, 1000, 1001, 4096, 1 << 20})
            QTest::addRow("%d", size) << size;
    }

    void fileArrivesWholeHoweverTheBodyIsCut()
    {
        QFETCH(int, pieceSize);
        const QByteArray content = fileContent();
        const QByteArray bytes = body(content);
        QList<QByteArray> pieces;
        for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
            pieces.append(bytes.mid(at, pieceSize));
        receiveAndCheck(pieces, content);
    }

    // The delimiter after the file begins a few bytes before a cut and ends
    // in a long piece with no delimiter of its own: only the bytes kept from
    // the piece before show it.
    void delimiterAfterTheFileAcrossTwoPieces_data()
    {
        QTest::addColumn<int>("bytesBeforeCut");
        for (int before : {1, 2, 14, 27, 28, 29, 30})
            QTest::addRow("%d", before) << before;
    }

    void delimiterAfterTheFileAcrossTwoPieces()
    {
        QFETCH(int, bytesBeforeCut);
        const QByteArray content = fileContent();
        const QByteArray bytes = body(content);
        const qsizetype cut = bytes.lastIndexOf("\r\n--" + boundary + "\r\n") + bytesBeforeCut;
        const qsizetype closing = bytes.lastIndexOf("\r\n--" + boundary + "--");
        receiveAndCheck({bytes.left(cut), bytes.mid(cut, closing - cut), bytes.mid(closing)}, content);
    }

    void bodyWithoutItsClosingDelimiterLeavesNoFile()
    {
        QTemporaryDir folder;
        const QByteArray bytes = body(fileContent());
        {
            SimMultipartReceiver receiver(boundary, folder.path());
            QVERIFY(receiver.feed(bytes.left(bytes.size() - boundary.size() - 8)));
            QVERIFY(!receiver.complete());
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSimMultipartReceiver)
#include "test_sim_multipart_receiver.moc"
