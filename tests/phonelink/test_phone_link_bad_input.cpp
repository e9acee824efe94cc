// Bad input from the phone: frames that are no usable picture and history
// entries with wrong types are skipped or shown with defaults; the stream goes on.
#include "agent/agent_sim_process.h"
#include "phone_link_rig.h"
#include "phonelink/phone_frame_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Checks that unusable pictures and wrongly typed history entries from the phone do no more than
// drop out or fall back to defaults. The image helpers build JPEG bytes in memory, which the
// decoder tests hand straight to PhoneFrameDecoder and compare by size or pixel by pixel. The
// stream and notification tests run a whole PhoneLinkRig against a simulated agent, using
// simPost() to choose what it serves and simState() to see how far it got. The last test swaps the
// simulator for a FakeHttpServer with fixed replies. Page calls are coroutines, so runTask()
// finishes each one before its result is checked.
QByteArray encoded(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to choose one by.
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return bytes;
}

QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // One flat colour is enough here: the callers look only at the size and at whether the bytes
    // decode.
    image.fill(Qt::darkCyan);
    return encoded(image);
}

// Colour in every direction, so that a channel swapped or a row misplaced shows.
QImage gradient(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Red grows with x, green with y, and blue repeats. In a 304 x 200 image the point (152,
        // 100) gets red 127, green 127 and blue 15200 % 256 = 96.
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y) % 256));
    }
    // Converted last, so that the colour and the grey version come from the same picture.
    return image.convertToFormat(format);
}

} // namespace

class TestPhoneLinkBadInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decoderRefusesWhatIsNoPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        const QByteArray good = jpeg(64, 48);
        QTest::newRow("jpeg") << good << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("this is not a picture") << false;
        QTest::newRow("truncated") << good.left(good.size() / 2) << false;
        // A JPEG ends with a two-byte end marker. Without it the picture data is all there, yet
        // the frame must count as incomplete.
        QTest::newRow("truncated by two bytes") << good.left(good.size() - 2) << false;
        QTest::newRow("header only") << good.left(20) << false;
        // A valid JPEG, refused for its width: its 160,000 pixels are far fewer than those of the
        // 1080 x 2400 frames accepted below.
        QTest::newRow("20000 pixels wide") << jpeg(20000, 8) << false;
        QTest::newRow("html") << QByteArray("<html><body>portal</body></html>") << false;
    }
    void decoderRefusesWhatIsNoPicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        const QImage image = PhoneFrameDecoder::decode(bytes);
        // A refusal is reported as a null image, with no other error to look at.
        QCOMPARE(!image.isNull(), decodes);
        if (decodes)
            QCOMPARE(image.size(), QSize(64, 48));
    }

    void reducedDecoding_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("decoded");
        // A 1080 x 2400 frame drawn in views of several sizes.
        QTest::newRow("no target") << QSize() << QSize(1080, 2400);
        // A view larger than the frame gets the frame at full size; decoding never enlarges.
        QTest::newRow("larger view") << QSize(2000, 3000) << QSize(1080, 2400);
        // Fitted into this view the frame is drawn 450 x 1000. Half size, 540 x 1200, covers that,
        // while a quarter, 270 x 600, would have to be scaled up.
        QTest::newRow("half covers") << QSize(500, 1000) << QSize(540, 1200);
        QTest::newRow("quarter covers") << QSize(270, 600) << QSize(270, 600);
        QTest::newRow("eighth") << QSize(100, 100) << QSize(135, 300);
        // The height decides: 100 / 2400 leaves a picture of only 45 x 100, so an eighth is enough
        // although it is narrower than the view.
        QTest::newRow("wide, low view") << QSize(600, 100) << QSize(135, 300);
        QTest::newRow("just short of half") << QSize(539, 1199) << QSize(540, 1200);
        // One pixel past half goes straight to full size, since there is no step between the two.
        QTest::newRow("just over half") << QSize(541, 1201) << QSize(1080, 2400);
    }
    void reducedDecoding()
    {
        QFETCH(QSize, target);
        QFETCH(QSize, decoded);
        // Static, so the large frame is encoded once and shared by all the rows.
        static const QByteArray frame = jpeg(1080, 2400);
        QSize full;
        const QImage image = PhoneFrameDecoder::decode(frame, target, &full);
        QCOMPARE(image.size(), decoded);
        // The full size is reported even when the image is reduced, so a caller still knows the
        // phone's real dimensions.
        QCOMPARE(full, QSize(1080, 2400));
    }

    // Frames are read with libjpeg directly; what is shown must be what Qt's
    // own reader makes of the same bytes, whole and reduced (at sizes Qt
    // reduces in the decoder too), colour and grey.
    void framesReadAsQtReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("target");
        // Both sides divide by 8, giving 152 x 100, 76 x 50 and 38 x 25, so no reduction depends
        // on how a fraction is rounded.
        const QByteArray colour = encoded(gradient(304, 200, QImage::Format_RGB32));
        const QByteArray grey = encoded(gradient(304, 200, QImage::Format_Grayscale8));
        QTest::newRow("colour, whole") << colour << QSize();
        QTest::newRow("colour, half") << colour << QSize(140, 100);
        QTest::newRow("colour, eighth") << colour << QSize(30, 20);
        QTest::newRow("grey, whole") << grey << QSize();
        QTest::newRow("grey, quarter") << grey << QSize(70, 50);
    }
    void framesReadAsQtReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, target);
        QSize full;
        const QImage image = PhoneFrameDecoder::decode(bytes, target, &full);
        QCOMPARE(full, QSize(304, 200));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The same rule that decode() follows picks the size, so both readers reduce by the same
        // step.
        reader.setScaledSize(PhoneFrameDecoder::reducedSize(full, target));
        // Qt may read a grey JPEG into a grey format, while the decoder gives RGB32 for both
        // kinds. Images of different formats do not compare equal, so this side is converted.
        const QImage expected = reader.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image, expected);
    }

    void badFramesAreSkippedAndTheStreamGoesOn()
    {
        // Declared before the rig and so destroyed after it: the simulator is still there for the
        // calls the rig finishes in its destructor.
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        PhoneLinkRig rig(base);
        runTask(rig.page->loadPhones());
        QVERIFY(rig.page->open(u"screen"_qs));
        PhoneLiveFrameModel &screen = rig.page->screen();
        const QStringList modes {u"not_jpeg"_qs, u"truncated"_qs, u"zero"_qs, u"huge"_qs};
        for (const QString &mode : modes) {
            rig.simPost(QJsonObject {{u"frame_mode"_qs, mode}});
            // Streaming has to be started for the first mode; after that the checks below expect
            // it to have stayed active.
            if (!screen.active())
                runTask(screen.setStreaming(true));
            // The count keeps growing across modes, so each round measures from its own start.
            // Five more frames served show that the client goes on asking after bad ones.
            const int served = rig.simState().value(u"screen"_qs).toObject().value(u"served"_qs).toInt();
            QTRY_VERIFY(rig.simState().value(u"screen"_qs).toObject().value(u"served"_qs).toInt() >= served + 5);
            QVERIFY2(!screen.hasFrame(), qPrintable(mode));
            QVERIFY(screen.active());
        }
        // Good frames again: shown at once.
        rig.simPost(QJsonObject {{u"frame_mode"_qs, u"ok"_qs}});
        QTRY_VERIFY(screen.hasFrame());
        QCOMPARE(screen.frameSize(), QSizeF(1080, 2400));
        // A bad frame after good ones keeps the last good picture on screen.
        const quint64 serial = screen.frameSerial();
        rig.simPost(QJsonObject {{u"frame_mode"_qs, u"truncated"_qs}});
        const int served = rig.simState().value(u"screen"_qs).toObject().value(u"served"_qs).toInt();
        QTRY_VERIFY(rig.simState().value(u"screen"_qs).toObject().value(u"served"_qs).toInt() >= served + 5);
        QVERIFY(screen.hasFrame());
        // At most the good ones still under way: one decoding, one waiting, one being fetched.
        QVERIFY(screen.frameSerial() <= serial + 3);
        rig.page->back();
    }

    void badNotificationsShowDefaults()
    {
        // The exact counts below rely on no entries arriving but the ones posted here, hence the
        // interval of 0.
        AgentSimProcess sim({u"--phone-notify-interval-ms"_qs, u"0"_qs});
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        PhoneLinkRig rig(base);
        runTask(rig.page->loadPhones());
        // Starts from an empty list, so that the positions checked later are known.
        runTask(rig.page->clearNotifications());
        QCOMPARE(rig.page->notifications().count(), 0);

        rig.simPost(QJsonObject {{u"notification"_qs, u"just a text"_qs}});
        rig.simPost(QJsonObject {{u"notification"_qs, QJsonArray {1, 2}}});
        rig.simPost(QJsonObject {{u"notification"_qs, QJsonObject {}}});
        // Every field has the wrong type. The number and the boolean are shown as text, "12" and
        // "true"; the list gives an empty title and the unreadable time an empty one.
        rig.simPost(QJsonObject {{u"notification"_qs,
            QJsonObject {{u"app"_qs, 12}, {u"title"_qs, QJsonArray {u"x"_qs}}, {u"body"_qs, true},
                {u"ts"_qs, u"not a time"_qs}, {u"is_message"_qs, u"yes"_qs}, {u"package"_qs, QJsonObject {}}}}});
        rig.simPost(QJsonObject {{u"notification"_qs,
            QJsonObject {{u"app"_qs, u"WhatsApp"_qs}, {u"title"_qs, u"Alice: see you at 8"_qs}, {u"ts"_qs, -3}}}});
        runTask(rig.page->loadNotifications(false));

        // The text and the list are skipped; three maps are shown.
        QCOMPARE(rig.page->notifications().count(), 3);
        // The newest entry comes first, so the indexes run against the order of posting.
        const QVariantMap chat = rig.page->notifications().at(0);
        QCOMPARE(chat.value(u"app"_qs).toString(), u"WhatsApp"_qs);
        QCOMPARE(chat.value(u"time"_qs).toString(), QString());
        const QVariantMap typed = rig.page->notifications().at(1);
        QCOMPARE(typed.value(u"app"_qs).toString(), u"12"_qs);
        QCOMPARE(typed.value(u"title"_qs).toString(), QString());
        QCOMPARE(typed.value(u"body"_qs).toString(), u"true"_qs);
        QCOMPARE(typed.value(u"time"_qs).toString(), QString());
        const QVariantMap empty = rig.page->notifications().at(2);
        // With no app given, the entry is shown under the name "Phone".
        QCOMPARE(empty.value(u"app"_qs).toString(), u"Phone"_qs);

        // Only the WhatsApp entry is a chat; its title splits.
        QCOMPARE(rig.page->chats().count(), 1);
        QCOMPARE(rig.page->chats().at(0).value(u"headline"_qs).toString(), u"Alice"_qs);
        QCOMPARE(rig.page->chats().at(0).value(u"body"_qs).toString(), u"see you at 8"_qs);

        // An answer that is no history leaves the list as it was.
        runTask(rig.page->loadNotifications(false));
        QCOMPARE(rig.page->notifications().count(), 3);
    }

    void aFailingAgentKeepsTheLastList()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.on("GET", u"/notifications/mirror/history"_qs,
            FakeHttpServer::Reply::text(200, R"({"entries":[{"app":"Gmail","title":"hi"}]})", "application/json"));
        PhoneLinkRig rig(server.baseUrl());
        runTask(rig.page->loadNotifications(false));
        QCOMPARE(rig.page->notifications().count(), 1);
        // All three come with status 200, so only the body can give them away: entries of the
        // wrong type, a list at the top level, and text that is no JSON.
        for (const QByteArray &body :
            {QByteArray(R"({"entries":"none"})"), QByteArray("[1,2]"), QByteArray("garbage")}) {
            server.on(
                "GET", u"/notifications/mirror/history"_qs, FakeHttpServer::Reply::text(200, body, "application/json"));
            runTask(rig.page->loadNotifications(false));
            QCOMPARE(rig.page->notifications().count(), 1);
        }
        // The body is a well-formed empty history. Were it read despite the status 500, the count
        // would drop to 0.
        server.on("GET", u"/notifications/mirror/history"_qs,
            FakeHttpServer::Reply::text(500, R"({"entries":[]})", "application/json"));
        runTask(rig.page->loadNotifications(false));
        QCOMPARE(rig.page->notifications().count(), 1);
    }
};

// Creates the application object that the network calls and the QTRY_ waits need for their event
// handling.
QTEST_MAIN(TestPhoneLinkBadInput)
#include "test_phone_link_bad_input.moc"
