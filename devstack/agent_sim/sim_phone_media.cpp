/*
 * Plays the phone's side of the /phone/sms, /phone/calls and /phone/photos paths from lists held
 * in memory. handle() routes a request to a handler that checks the body and answers at once,
 * while the change the phone would make goes through later() and shows up only after phoneDelayMs.
 * A client therefore posts a request and then polls the matching GET path. Thumbnails and saved
 * photos are drawn from the item's index, so no image files are needed. The delayed work runs from
 * timers, so the object's thread needs a running event loop.
 */
#include "sim_phone_media.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QTimer>
#include <QUrl>

namespace velstrom::sim {

namespace {

constexpr int maxBodyChars = 2000;
constexpr int maxAddressChars = 64;
constexpr int maxPageSize = 500;
constexpr int maxItemsPerRequest = 200;
// On reaching this count thumb() empties the whole cache instead of evicting single entries.
constexpr int maxCachedThumbs = 600;

// A value that is not an array goes through toObject(), so null, a number or a string would come
// out as an empty object.
SimResponse json(int status, const QJsonValue &value)
{
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return {status, doc.toJson(QJsonDocument::Compact)};
}

SimResponse error(int status, const QString &message)
{
    return json(status, QJsonObject {{QStringLiteral("error"), message}});
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Type 1 marks a received message and 2 a sent one. The date is stored exactly as passed, in
// seconds or in milliseconds.
QJsonObject sms(const QString &address, const QString &body, qint64 date, int type)
{
    return {{QStringLiteral("address"), address}, {QStringLiteral("body"), body}, {QStringLiteral("date"), date},
        {QStringLiteral("type"), type}};
}

// Type 1 is an incoming call, 2 an outgoing one and 3 a missed one. An empty name means the number
// has no contact.
QJsonObject call(const QString &number, const QString &name, int type, int duration, qint64 date)
{
    return {{QStringLiteral("number"), number}, {QStringLiteral("name"), name}, {QStringLiteral("type"), type},
        {QStringLiteral("duration"), duration}, {QStringLiteral("date"), date}};
}

// Encodes into memory, so the same bytes can serve as a response body in thumb() or be written to
// disk by saveRequest().
QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// Digits as seven-segment bars: the simulator has no fonts to draw with.
void drawNumber(QPainter &painter, int number, const QRect &area)
{
    // Indexed by digit. The letters name the bars: a top, b upper right, c lower right, d bottom,
    // e lower left, f upper left, g middle; so 1 lights just b and c.
    static const char *const segments[]
        = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    // The number must be zero or more: a minus sign has no digit value and would index outside the
    // table.
    const QString digits = QString::number(number);
    // Allows about one and a half widths per digit plus one spare. For a 480 pixel picture the
    // area is 240 by 120, so three digits give 240 / (9 / 2 + 1) = 48 wide, 96 high and bars 8
    // thick.
    const int w = std::max(6, area.width() / (int(digits.size()) * 3 / 2 + 1));
    const int h = std::min(area.height(), w * 2);
    const int t = std::max(2, w / 6);
    // Each digit advances by w + 2t, so half of that total is taken off the centre. With the
    // numbers above, 3 * 64 / 2 puts the start 96 pixels left of it.
    int x = area.center().x() - int(digits.size()) * (w + t * 2) / 2;
    const int y = area.center().y() - h / 2;
    for (const QChar digit : digits) {
        const QString lit = QString::fromLatin1(segments[digit.digitValue()]);
        const auto bar = [&](char name, QRect rect) {
            if (lit.contains(QLatin1Char(name)))
                painter.fillRect(rect, Qt::white);
        };
        bar('a', QRect(x, y, w, t));
        bar('b', QRect(x + w - t, y, t, h / 2));
        bar('c', QRect(x + w - t, y + h / 2, t, h / 2));
        bar('d', QRect(x, y + h - t, w, t));
        bar('e', QRect(x, y + h / 2, t, h / 2));
        bar('f', QRect(x, y, t, h / 2));
        bar('g', QRect(x, y + h / 2 - t / 2, w, t));
        x += w + t * 2;
    }
}

// A picture that tells which gallery item it is.
QImage picture(int index, int maxEdge)
{
    // Pictures are 4:3 landscape with maxEdge as the longer side, so 1600 gives 1600 by 1200.
    const int width = maxEdge;
    const int height = maxEdge * 3 / 4;
    QImage image(width, height, QImage::Format_RGB32);
    // Since 47 and 360 share no factor, neighbours get clearly different hues and a hue repeats
    // only after 360 items. Index 8 gives 376 % 360 = 16.
    const int hue = (index * 47) % 360;
    QLinearGradient fill(0, 0, width, height);
    fill.setColorAt(0, QColor::fromHsv(hue, 150, 210));
    fill.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 190, 120));
    QPainter painter(&image);
    // A new QImage holds uninitialised pixels, so the fill must cover all of it before the number
    // is drawn.
    painter.fillRect(image.rect(), fill);
    // Draws index + 1, the same number that galleryItem() puts in the id: "img-7" shows a 7.
    drawNumber(painter, index + 1, QRect(width / 4, height / 3, width / 2, height / 3));
    return image;
}

// A file name that stays inside the photos folder.
QString safeFileName(QString name)
{
    // Keeps only what follows the last slash, so "a/b.jpg" becomes "b.jpg". The loop below then
    // replaces control characters and those that file systems reserve.
    name = QFileInfo(name).fileName();
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar &c : name) {
        if (c.unicode() < 32 || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    name = name.trimmed().left(120);
    // A missing name, or one ending in a slash, leaves nothing here, and the dot names would mean
    // a folder rather than a file.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("photo.jpg");
    return name;
}

} // namespace

// Dates are set relative to the start time, so the data looks recent on each run. The messages are
// not in date order and one address has spaces around it, so a reader of the list can rely on
// neither.
SimPhoneMedia::SimPhoneMedia(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    const qint64 now = nowMs();
    // Ten-digit seconds and thirteen-digit milliseconds, as phones send both.
    m_sms = {sms(QStringLiteral("+15550100"), QStringLiteral("Dinner at 8?"), now - 3 * 3'600'000, 1),
        sms(QStringLiteral("+15550100"), QStringLiteral("Sounds good, see you there"), now - 2 * 3'600'000, 2),
        sms(QStringLiteral(" +15550100 "), QStringLiteral("Bring the board game!"), (now - 40 * 60'000) / 1000, 1),
        sms(QStringLiteral("Bank"), QStringLiteral("Your code is 482913.\nDo not share it."), now - 26 * 3'600'000, 1),
        sms(QStringLiteral("+15550142"), QStringLiteral("The parcel is at the door"), now - 5 * 60'000, 1)};
    // Newest first, an order that syncCalls() and callsOutbox() keep by prepending. New messages
    // are appended instead.
    m_calls = {call(QStringLiteral("+15550100"), QStringLiteral("Alex"), 1, 184, now - 20 * 60'000),
        call(QStringLiteral("+15550142"), QString(), 3, 0, now - 2 * 3'600'000),
        call(QStringLiteral("+15550199"), QStringLiteral("Mum"), 2, 612, (now - 30 * 3'600'000) / 1000)};
}

// Passing this as the context drops a pending action when the object is destroyed, which is what
// lets the lambdas capture this. Even with a delay of 0 the action waits for the event loop, so
// the handler has returned its answer first.
void SimPhoneMedia::later(std::function<void()> action)
{
    QTimer::singleShot(m_options.phoneDelayMs, this, std::move(action));
}

QString SimPhoneMedia::photosFolder() const
{
    return QDir(m_options.folder).filePath(QStringLiteral("phone_photos"));
}

// The outbox and dialled lists grow as soon as a request is accepted, while the other values
// change only after the phone delay. The thumbnail figure counts distinct ids, so asking again for
// the same photo does not raise it.
QJsonObject SimPhoneMedia::record() const
{
    return {{QStringLiteral("sms_outbox"), m_outbox}, {QStringLiteral("dialled"), m_dialled},
        {QStringLiteral("sms_syncs"), m_smsSyncs}, {QStringLiteral("call_syncs"), m_callSyncs},
        {QStringLiteral("thumbs_requested"), int(m_thumbEdges.size())}, {QStringLiteral("saved"), m_saved}};
}

// A known path with the wrong method also yields nothing, just like an unknown path, so the caller
// decides how to answer it.
std::optional<SimResponse> SimPhoneMedia::handle(const SimRequest &request)
{
    const QString &path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (get && path == QLatin1String("/phone/sms"))
        return json(200, QJsonObject {{QStringLiteral("messages"), m_sms}});
    if (post && path == QLatin1String("/phone/sms/request")) {
        later([this] { syncSms(); });
        return json(200, QJsonObject {{QStringLiteral("status"), QStringLiteral("queued")}});
    }
    if (post && path == QLatin1String("/phone/sms/clear")) {
        // Takes effect at once, without the phone delay. The outbox and the sync counter stay as
        // they are.
        m_sms = {};
        return json(200, QJsonObject {{QStringLiteral("ok"), true}});
    }
    if (post && path == QLatin1String("/phone/sms/outbox"))
        return smsOutbox(request);
    if (get && path == QLatin1String("/phone/calls"))
        return json(200, QJsonObject {{QStringLiteral("calls"), m_calls}});
    if (post && path == QLatin1String("/phone/calls/request")) {
        later([this] { syncCalls(); });
        return json(200, QJsonObject {{QStringLiteral("status"), QStringLiteral("queued")}});
    }
    if (post && path == QLatin1String("/phone/calls/outbox"))
        return callsOutbox(request);
    if (get && path == QLatin1String("/phone/photos/catalog")) {
        // Lists the first m_catalogLoaded items. The total stays 0 until a first page has arrived;
        // after a request for offset 0 and limit 500 it is 500 items out of the full gallery
        // count.
        QJsonArray items;
        for (int i = 0; i < m_catalogLoaded; ++i)
            items.append(galleryItem(i));
        return json(200,
            QJsonObject {{QStringLiteral("items"), items},
                {QStringLiteral("total"), m_catalogLoaded > 0 ? m_options.galleryCount : 0}});
    }
    if (post && path == QLatin1String("/phone/photos/catalog/request"))
        return catalogRequest(request);
    if (post && path == QLatin1String("/phone/photos/thumb/request"))
        return thumbRequest(request);
    if (post && path == QLatin1String("/phone/photos/save/request"))
        return saveRequest(request);
    // 20 is the length of the prefix and 19 that of the one below, so the lengths must change
    // together with the paths. The id is cut from rawPath and percent-decoded here.
    if (get && path.startsWith(QLatin1String("/phone/photos/thumb/")))
        return thumb(QUrl::fromPercentEncoding(request.rawPath.mid(20).toUtf8()));
    if (get && path.startsWith(QLatin1String("/phone/photos/file/")))
        return savedFile(QUrl::fromPercentEncoding(request.rawPath.mid(19).toUtf8()));
    if (get && path == QLatin1String("/phone/photos")) {
        // The local file path stays out of the list; clients fetch the bytes by id through
        // savedFile().
        QJsonArray items;
        for (const QJsonValue &saved : m_saved) {
            const QJsonObject entry = saved.toObject();
            items.append(QJsonObject {{QStringLiteral("id"), entry.value(QStringLiteral("id"))},
                {QStringLiteral("name"), entry.value(QStringLiteral("name"))}});
        }
        return json(200, QJsonObject {{QStringLiteral("items"), items}, {QStringLiteral("folder"), photosFolder()}});
    }
    return std::nullopt;
}

SimResponse SimPhoneMedia::smsOutbox(const SimRequest &request)
{
    // A body that is not a JSON object parses to an empty one, so it fails the address check and
    // needs no error of its own.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonValue address = body.value(QStringLiteral("address"));
    const QJsonValue text = body.value(QStringLiteral("body"));
    if (!address.isString() || address.toString().trimmed().isEmpty() || address.toString().size() > maxAddressChars)
        return error(400, QStringLiteral("\"address\" must be a phone number or name"));
    if (!text.isString() || text.toString().trimmed().isEmpty() || text.toString().size() > maxBodyChars)
        return error(400, QStringLiteral("\"body\" must be a text of 1 to %1 characters").arg(maxBodyChars));
    // Trimming is used just to detect blank input; both values are kept as the client sent them.
    const QJsonObject queued {{QStringLiteral("address"), address}, {QStringLiteral("body"), text}};
    m_outbox.append(queued);
    // The phone sends it and uploads its SMS again.
    later([this, queued] {
        // Stamped when the timer fires, not when the request came in, and typed 2 as a sent
        // message.
        m_sms.append(sms(queued.value(QStringLiteral("address")).toString(),
            queued.value(QStringLiteral("body")).toString(), nowMs(), 2));
    });
    return json(200, QJsonObject {{QStringLiteral("status"), QStringLiteral("queued")}});
}

SimResponse SimPhoneMedia::callsOutbox(const SimRequest &request)
{
    const QJsonValue number = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("number"));
    if (!number.isString() || number.toString().trimmed().isEmpty() || number.toString().size() > maxAddressChars)
        return error(400, QStringLiteral("\"number\" must be a phone number"));
    m_dialled.append(number);
    // The call gets no name and a duration of 0. The number is captured by value because the
    // request is gone when the timer fires.
    later([this, dialled = number.toString()] { m_calls.prepend(call(dialled, QString(), 2, 0, nowMs())); });
    return json(200, QJsonObject {{QStringLiteral("status"), QStringLiteral("dialing")}});
}

// The counter goes into the text, so each sync brings a message that can be told from the one
// before.
void SimPhoneMedia::syncSms()
{
    ++m_smsSyncs;
    m_sms.append(
        sms(QStringLiteral("+15550177"), QStringLiteral("New message #%1 from the phone").arg(m_smsSyncs), nowMs(), 1));
}

void SimPhoneMedia::syncCalls()
{
    ++m_callSyncs;
    // The duration also follows the counter: 31 for the first sync, 32 for the second.
    m_calls.prepend(call(QStringLiteral("+15550177"), QStringLiteral("Sam"), 1, 30 + m_callSyncs, nowMs()));
}

// The index counts from 0 but the names count from 1: index 6 gives "img-7", a uri ending in /7
// and "IMG_202600007.jpg".
QJsonObject SimPhoneMedia::galleryItem(int index)
{
    return {{QStringLiteral("id"), QStringLiteral("img-%1").arg(index + 1)},
        {QStringLiteral("uri"), QStringLiteral("content://media/external/images/media/%1").arg(index + 1)},
        {QStringLiteral("name"), QStringLiteral("IMG_2026%1.jpg").arg(index + 1, 5, 10, QLatin1Char('0'))}};
}

// Reverses galleryItem(): "img-7" gives 6. Ids outside 1 to galleryCount, or paired with another
// item's uri, give nothing.
std::optional<int> SimPhoneMedia::galleryIndex(const QString &id, const QString &uri) const
{
    if (!id.startsWith(QLatin1String("img-")))
        return std::nullopt;
    bool ok = false;
    const int number = id.mid(4).toInt(&ok);
    if (!ok || number < 1 || number > m_options.galleryCount)
        return std::nullopt;
    // A null uri skips the comparison; thumb() relies on this because its path carries only the
    // id.
    if (!uri.isNull() && uri != galleryItem(number - 1).value(QStringLiteral("uri")).toString())
        return std::nullopt;
    return number - 1;
}

SimResponse SimPhoneMedia::catalogRequest(const SimRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonValue offset = body.value(QStringLiteral("offset"));
    const QJsonValue limit = body.value(QStringLiteral("limit"));
    // JSON numbers are doubles, so comparing with toInt() turns down 2.5 and values too large for
    // an int. A missing field fails isDouble().
    const bool wholeNumbers = offset.isDouble() && limit.isDouble() && offset.toDouble() == offset.toInt()
        && limit.toDouble() == limit.toInt();
    if (!wholeNumbers || offset.toInt() < 0 || limit.toInt() < 1 || limit.toInt() > maxPageSize)
        return error(400, QStringLiteral("\"offset\" and \"limit\" (1 to %1) must be whole numbers").arg(maxPageSize));
    // Cuts the last page to the gallery: offset 2900 with limit 500 gives 3000 when there are 3000
    // items.
    const int upTo = std::min(m_options.galleryCount, offset.toInt() + limit.toInt());
    // Only a count is kept, so a page also brings in everything before it, and max() stops a
    // repeated or late earlier page from shrinking the catalog.
    later([this, upTo] { m_catalogLoaded = std::max(m_catalogLoaded, upTo); });
    return json(200, QJsonObject {{QStringLiteral("status"), QStringLiteral("queued")}});
}

SimResponse SimPhoneMedia::thumbRequest(const SimRequest &request)
{
    const QJsonArray items = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("items")).toArray();
    if (items.isEmpty() || items.size() > maxItemsPerRequest)
        return error(400, QStringLiteral("\"items\" must list 1 to %1 photos").arg(maxItemsPerRequest));
    QList<std::pair<QString, int>> wanted;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString id = item.value(QStringLiteral("id")).toString();
        const int edge = item.value(QStringLiteral("max_edge")).toInt(480);
        if (!galleryIndex(id, item.value(QStringLiteral("uri")).toString()) || edge < 32 || edge > 2048)
            continue; // the phone skips what it does not have
        wanted.append({id, edge});
    }
    later([this, wanted] {
        for (const auto &[id, edge] : wanted) {
            // An id not seen yet reads as 0, so its first request is stored. Later only a larger
            // size counts: after 480, a request for 320 changes nothing, while 1024 replaces it
            // and drops the cached picture so that thumb() draws it again.
            if (edge > m_thumbEdges.value(id)) {
                m_thumbEdges.insert(id, edge);
                m_thumbCache.remove(id);
            }
        }
    });
    // Skipped items do not fail the request; the client sees them as a lower accepted count, which
    // may be 0.
    return json(200,
        QJsonObject {
            {QStringLiteral("status"), QStringLiteral("queued")}, {QStringLiteral("accepted"), int(wanted.size())}});
}

SimResponse SimPhoneMedia::thumb(const QString &id)
{
    const int edge = m_thumbEdges.value(id);
    const std::optional<int> index = galleryIndex(id, QString());
    // An edge of 0 means that no delayed thumbRequest() has stored this id yet.
    if (!edge || !index)
        return error(404, QStringLiteral("no thumbnail uploaded yet"));
    auto cached = m_thumbCache.constFind(id);
    if (cached == m_thumbCache.constEnd()) {
        // Clearing must come before the insert, whose iterator is used below. m_thumbEdges is
        // kept, so dropped thumbnails stay available and are simply drawn again.
        if (m_thumbCache.size() >= maxCachedThumbs)
            m_thumbCache.clear();
        cached = m_thumbCache.insert(id, jpeg(picture(*index, edge)));
    }
    return {200, *cached, "image/jpeg"};
}

SimResponse SimPhoneMedia::saveRequest(const SimRequest &request)
{
    const QJsonArray items = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("items")).toArray();
    if (items.isEmpty() || items.size() > maxItemsPerRequest)
        return error(400, QStringLiteral("\"items\" must list 1 to %1 photos").arg(maxItemsPerRequest));
    QList<std::pair<int, QString>> wanted;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString id = item.value(QStringLiteral("id")).toString();
        // Items the gallery does not have are left out without notice; the answer is still
        // "queued".
        if (const std::optional<int> index = galleryIndex(id, item.value(QStringLiteral("uri")).toString()))
            wanted.append({*index, safeFileName(item.value(QStringLiteral("name")).toString())});
    }
    later([this, wanted] {
        QDir().mkpath(photosFolder());
        for (const auto &[index, name] : wanted) {
            // The id is rebuilt from the index, so "img-007" in a request is recorded as "img-7",
            // the form savedFile() compares with.
            const QString id = galleryItem(index).value(QStringLiteral("id")).toString();
            QString target = QDir(photosFolder()).filePath(name);
            // Existing files are not overwritten: a second "photo.jpg" becomes "photo (2).jpg" and
            // a third "photo (3).jpg".
            for (int n = 2; QFileInfo::exists(target); ++n)
                target = QDir(photosFolder())
                             .filePath(QStringLiteral("%1 (%2).%3")
                                           .arg(QFileInfo(name).completeBaseName())
                                           .arg(n)
                                           .arg(QFileInfo(name).suffix()));
            QFile file(target);
            // A file that cannot be opened is left out of m_saved, and the remaining photos are
            // still tried.
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg(picture(index, 1600))) < 0)
                continue;
            // Stores the final file name, which differs from the requested one when a number was
            // added.
            m_saved.append(QJsonObject {{QStringLiteral("id"), id},
                {QStringLiteral("name"), QFileInfo(target).fileName()}, {QStringLiteral("file"), target}});
        }
    });
    return json(200, QJsonObject {{QStringLiteral("status"), QStringLiteral("queued")}});
}

SimResponse SimPhoneMedia::savedFile(const QString &id)
{
    // The first match is served, so a photo saved twice comes from its earliest copy.
    for (const QJsonValue &value : m_saved) {
        const QJsonObject saved = value.toObject();
        if (saved.value(QStringLiteral("id")).toString() != id)
            continue;
        QFile file(saved.value(QStringLiteral("file")).toString());
        if (!file.open(QIODevice::ReadOnly))
            return error(404, QStringLiteral("the saved photo is no longer there"));
        return {200, file.readAll(), "image/jpeg"};
    }
    return error(404, QStringLiteral("no saved photo with that id"));
}

} // namespace velstrom::sim
