/*
 * Builds made-up messages, calls and photos as JSON records with the keys the phone panels read,
 * and paints matching pictures into the thumbnail cache. The records and the picture files are
 * tied together by galleryId, so gallery, saved and writePictures must keep using it. Times are
 * offsets from the caller's now, which keeps relative ages the same on each run.
 */
#include "phonemedia/phone_media_samples.h"

#include "phonemedia/phone_thumbnail.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace velstrom {

namespace {

QJsonObject sms(const QString &address, const QString &body, const QDateTime &when, int type)
{
    return {{QStringLiteral("address"), address}, {QStringLiteral("body"), body},
        {QStringLiteral("date"), when.toMSecsSinceEpoch()}, {QStringLiteral("type"), type}};
}

QJsonObject call(const QString &number, const QString &name, int type, int duration, const QDateTime &when)
{
    return {{QStringLiteral("number"), number}, {QStringLiteral("name"), name}, {QStringLiteral("type"), type},
        {QStringLiteral("duration"), duration}, {QStringLiteral("date"), when.toMSecsSinceEpoch()}};
}

// Ids count from 1: index 0 is "tour-1".
QString galleryId(int index)
{
    return QStringLiteral("tour-%1").arg(index + 1);
}

} // namespace

QList<QJsonObject> PhoneMediaSamples::messages(const QDateTime &now)
{
    return {
        sms(QStringLiteral("Maya"), QStringLiteral("Are we still on for the match tonight?"), now.addSecs(-50 * 60), 1),
        sms(QStringLiteral("Maya"), QStringLiteral("Yes! Queue opens at 8, bring snacks"), now.addSecs(-45 * 60), 2),
        sms(QStringLiteral("Maya"), QStringLiteral("Deal. I'll grab the good headset"), now.addSecs(-3 * 60), 1),
        sms(QStringLiteral("+1 555 0142"), QStringLiteral("Your parcel is at the front door"), now.addSecs(-2 * 3600),
            1),
        sms(QStringLiteral("Bank"), QStringLiteral("Your sign-in code is 482913.\nDo not share it."), now.addDays(-1),
            1),
        sms(QStringLiteral("Dad"), QStringLiteral("Call me when you land"), now.addDays(-3), 1)};
}

QList<QJsonObject> PhoneMediaSamples::calls(const QDateTime &now)
{
    // Types 1, 3, 2, 4 and 6 come out of PhoneCallsModel::typeLabel as incoming, missed, outgoing,
    // voicemail and blocked. The two calls without a name exercise the rows that show the number
    // as their title.
    return {call(QStringLiteral("+1 555 0100"), QStringLiteral("Maya"), 1, 184, now.addSecs(-20 * 60)),
        call(QStringLiteral("+1 555 0142"), QString(), 3, 0, now.addSecs(-2 * 3600)),
        call(QStringLiteral("+1 555 0199"), QStringLiteral("Dad"), 2, 612, now.addDays(-1)),
        call(QStringLiteral("+1 555 0123"), QStringLiteral("Dentist"), 4, 42, now.addDays(-2)),
        call(QStringLiteral("+1 555 0177"), QString(), 6, 0, now.addDays(-4))};
}

QList<QJsonObject> PhoneMediaSamples::gallery(int count)
{
    QList<QJsonObject> items;
    for (int i = 0; i < count; ++i) {
        // The first item gets media number 9000 and the name IMG_2026_1200.jpg; both numbers rise
        // by one per item.
        items.append({{QStringLiteral("id"), galleryId(i)},
            {QStringLiteral("uri"), QStringLiteral("content://media/external/images/media/%1").arg(9000 + i)},
            {QStringLiteral("name"), QStringLiteral("IMG_2026_%1.jpg").arg(1200 + i)}});
    }
    return items;
}

QList<QJsonObject> PhoneMediaSamples::saved()
{
    // These are "tour-3" and "tour-6", so writePictures needs a galleryCount of at least 6 to give
    // both a picture.
    return {{{QStringLiteral("id"), galleryId(2)}}, {{QStringLiteral("id"), galleryId(5)}}};
}

void PhoneMediaSamples::writePictures(const QString &cacheFolder, int galleryCount)
{
    QDir().mkpath(cacheFolder);
    for (int i = 0; i < galleryCount; ++i) {
        QImage image(480, 360, QImage::Format_RGB32);
        // Each picture moves 37 degrees round the colour circle so neighbours differ: the first
        // has hue 200, the sixth (5 * 37 + 200) % 360 = 25.
        const int hue = (i * 37 + 200) % 360;
        QLinearGradient sky(0, 0, 0, 360);
        sky.setColorAt(0, QColor::fromHsv(hue, 120, 230));
        sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 170, 110));
        QPainter painter(&image);
        // A new QImage holds undefined pixels, so the sky has to cover the whole area before
        // anything else is drawn.
        painter.fillRect(image.rect(), sky);
        // A hill and a sun: enough to read as a photo at a glance.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv((hue + 90) % 360, 140, 90));
        // The centre lies 60 pixels below the 360-pixel-high image. With a vertical radius of 170
        // the crest reaches y = 250 and the rest is cut off.
        painter.drawEllipse(QPointF(120 + (i % 3) * 90, 420), 320, 170);
        painter.setBrush(QColor(255, 236, 170, 220));
        painter.drawEllipse(QPointF(360 - (i % 4) * 50, 90), 34, 34);
        // Ends the painting before the image is read for saving.
        painter.end();
        // The same 480x360 picture is saved once for each thumbnail kind, at JPEG quality 85.
        for (const PhoneThumbnail::Kind kind : {PhoneThumbnail::Gallery, PhoneThumbnail::Viewer, PhoneThumbnail::Saved})
            image.save(PhoneThumbnail::cachePath(cacheFolder, galleryId(i), kind), "JPEG", 85);
    }
}

} // namespace velstrom
