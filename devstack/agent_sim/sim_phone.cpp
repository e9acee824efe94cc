/*
 * Plays the phone behind a simulated agent, answering requests for mirrored notifications, screen
 * and camera streams and remote input with made-up data. handle() picks the method by path and
 * HTTP verb. No timer runs: grow() adds the notifications that are due by the clock whenever the
 * history is read, cleared or pushed to. A session request switches a stream on or off, and
 * frame() serves it only while it is on. admin() reports the counters and recorded input and sets
 * the frame mode that both streams share. The methods take no lock, so calls must not overlap.
 */
#include "sim_phone.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>

#include <cstdio>

namespace velstrom::sim {

namespace {

SimResponse json(int status, const QJsonObject &value)
{
    return {status, QJsonDocument(value).toJson(QJsonDocument::Compact)};
}

SimResponse error(int status, const QString &message)
{
    return json(status, {{QStringLiteral("error"), message}});
}

// Sample notification. An empty category, conversation or sender leaves that key out of the entry,
// while title and body are sent even when empty. The pointers must not be null, because grow()
// looks at the first character.
struct Template {
    const char *app;
    const char *package;
    const char *category;
    const char *title;
    const char *body;
    const char *conversation;
    const char *sender;
    bool message;
};

// What a phone typically shows: chats from several apps and a few others.
const Template templates[] = {
    {"WhatsApp", "com.whatsapp", "msg", "Mom", "Dinner at 8? Bring the charger you borrowed", "Family", "Mom", true},
    {"Gmail", "com.google.android.gm", "email", "Your order has shipped", "Arriving Thursday", "", "", false},
    {"Discord", "com.discord", "", "Sam: gg, one more round?", "", "#general", "", false},
    {"Instagram", "com.instagram.android", "social", "lena.k", "liked your photo", "", "", false},
    {"Telegram", "org.telegram.messenger", "msg", "Alex", "The build is green again", "Dev chat", "Alex", true},
    {"Calendar", "com.google.android.calendar", "event", "Stand-up in 10 minutes", "Room 3", "", "", false},
    {"Messages", "com.google.android.apps.messaging", "msg", "+1 555 0134", "Your code is 482913", "", "", true},
    {"Slack", "com.slack", "", "Priya: deploy is done", "", "", "", false},
    {"X", "com.twitter.android", "", "New post from @velstrom", "Phone link is here", "", "", false},
    {"Signal", "org.thoughtcrime.securesms", "msg", "Jordan", "Call you later", "", "Jordan", true},
    {"YouTube", "com.google.android.youtube", "recommendation", "New video", "10 tips for faster builds", "", "",
        false},
    {"Snapchat", "com.snapchat.android", "social", "Mia", "sent you a snap", "", "", false},
};
constexpr int templateCount = int(sizeof(templates) / sizeof(templates[0]));
constexpr int initialNotifications = 8;
constexpr int maxEntries = 200;

// Seven-segment digits: segments a..g as bits 0..6.
constexpr quint8 digitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Cuts the rectangle to the picture: a bar of 40 rows at row 2376 of 2400 draws 24. Lines are
// written as 32-bit pixels, so the image needs a format such as the RGB32 that renderFrame() uses.
void fill(QImage &image, int x, int y, int w, int h, QRgb colour)
{
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(image.width(), x + w), y1 = std::min(image.height(), y + h);
    for (int row = y0; row < y1; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        std::fill(line + x0, line + x1, colour);
    }
}

// Draws into a cell `size` wide and twice as tall, with x and y as its top left corner. `digit`
// indexes the table unchecked and must be 0 to 9.
void drawDigit(QImage &image, int x, int y, int size, int digit, QRgb colour)
{
    const int t = std::max(2, size / 6); // stroke
    const int w = size, h = size * 2;
    // The tests below run from bit 0 to bit 6: top, upper right, lower right, bottom, lower left,
    // upper left, middle.
    const quint8 s = digitSegments[digit];
    if (s & 0x01)
        fill(image, x, y, w, t, colour);
    if (s & 0x02)
        fill(image, x + w - t, y, t, h / 2, colour);
    if (s & 0x04)
        fill(image, x + w - t, y + h / 2, t, h / 2, colour);
    if (s & 0x08)
        fill(image, x, y + h - t, w, t, colour);
    if (s & 0x10)
        fill(image, x, y + h / 2, t, h / 2, colour);
    if (s & 0x20)
        fill(image, x, y, t, h / 2, colour);
    // Centred on half the height: size 108 gives a stroke of 18 and a cell height of 216, so the
    // middle stroke covers rows 99 to 116.
    if (s & 0x40)
        fill(image, x, y + h / 2 - t / 2, w, t, colour);
}

} // namespace

SimPhone::SimPhone()
    : SimPhone(Options {})
{
}

SimPhone::SimPhone(Options options)
    : m_options(std::move(options))
{
    // now() reads the clock from m_options, so this has to come after the options are stored.
    m_startMs = now();
    m_screen.width = 1080;
    m_screen.height = 2400;
    m_camera.width = 1280;
    m_camera.height = 720;
}

// A clock given in the options replaces the system's, which lets a caller decide how fast
// notifications fall due.
qint64 SimPhone::now() const
{
    return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void SimPhone::grow()
{
    const qint64 elapsed = now() - m_startMs;
    // Counts from the start, not from the last call, so late or repeated calls neither lose nor
    // double entries. With an interval of 10000 ms and 35000 ms elapsed, 8 + 3 = 11 are due. An
    // interval of 0 or less leaves it at the first eight.
    const int due = initialNotifications
        + (m_options.notificationIntervalMs > 0 ? int(elapsed / m_options.notificationIntervalMs) : 0);
    while (m_generated < due) {
        // Starts again at the first template after the twelfth.
        const Template &t = templates[m_generated % templateCount];
        // The first ones look as if they came in over the last hour.
        const qint64 ageMs
            = m_generated < initialNotifications ? qint64(initialNotifications - m_generated) * 7 * 60 * 1000 : 0;
        // The first entry is dated 8 * 7 = 56 minutes back and the eighth 7 minutes. Later ones
        // carry the time of the call that creates them, not the moment they fell due.
        const double ts = double(now() - ageMs) / 1000.0 + 0.25;
        QJsonObject entry {{QStringLiteral("app"), QString::fromUtf8(t.app)},
            {QStringLiteral("package"), QString::fromUtf8(t.package)},
            {QStringLiteral("title"), QString::fromUtf8(t.title)}, {QStringLiteral("body"), QString::fromUtf8(t.body)},
            {QStringLiteral("ts"), ts}, {QStringLiteral("is_message"), t.message}};
        if (*t.category)
            entry.insert(QStringLiteral("category"), QString::fromUtf8(t.category));
        if (*t.conversation)
            entry.insert(QStringLiteral("conversation"), QString::fromUtf8(t.conversation));
        if (*t.sender)
            entry.insert(QStringLiteral("sender"), QString::fromUtf8(t.sender));
        // Newest first, which is why the trimming below takes from the end.
        m_entries.prepend(entry);
        // Neither trimming nor clearing lowers this count, so removed entries are not generated
        // again.
        ++m_generated;
    }
    while (m_entries.size() > maxEntries)
        m_entries.removeLast();
}

// Brings the history up to date before reading it, so the call changes state even though it looks
// like a getter.
QJsonArray SimPhone::history(bool chatsOnly)
{
    grow();
    if (!chatsOnly)
        return m_entries;
    // The agent's own filter: what the phone marked as a message or a chat app posted.
    QJsonArray chats;
    for (const QJsonValue &value : std::as_const(m_entries)) {
        // Anything but an object turns into an empty one here, matches no rule below and is then
        // passed on unchanged. That way a raw value pushed through admin() reaches chat readers
        // too.
        const QJsonObject entry = value.toObject();
        const QString category = entry.value(QLatin1String("category")).toString();
        // The colon rule catches chat apps that set no category, such as the title "Sam: gg, one
        // more round?".
        if (entry.value(QLatin1String("is_message")).toBool() || category == QLatin1String("msg")
            || category == QLatin1String("social")
            || entry.value(QLatin1String("title")).toString().contains(QLatin1Char(':')))
            chats.append(entry);
        else if (!value.isObject())
            chats.append(value);
    }
    return chats;
}

// Exact paths come first; the prefix test at the end then gives a 404 for an unknown path below
// them or a wrong verb. Nothing is returned for paths that do not belong to the phone.
std::optional<SimResponse> SimPhone::handle(const SimRequest &request)
{
    const QString &path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (path == QLatin1String("/notifications/mirror/history") && get) {
        const bool chats = request.query.queryItemValue(QStringLiteral("chats")) == QLatin1String("1");
        return json(200, {{QStringLiteral("entries"), history(chats)}});
    }
    if (path == QLatin1String("/notifications/mirror/clear") && post) {
        // Entries already due are created first so that they are cleared as well; otherwise they
        // would show up at the next read.
        grow();
        m_entries = QJsonArray();
        return json(200, {{QStringLiteral("ok"), true}});
    }
    // The sessions are matched without a verb because session() tells GET from POST itself and
    // answers 405 to the rest.
    if (path == QLatin1String("/phone/screen/session"))
        return session(request, m_screen, false);
    if (path == QLatin1String("/phone/camera/session"))
        return session(request, m_camera, true);
    if (path == QLatin1String("/phone/screen/frame") && get)
        return frame(m_screen, false);
    if (path == QLatin1String("/phone/camera/frame") && get)
        return frame(m_camera, true);
    if (path == QLatin1String("/phone/remote/input") && post)
        return remoteInput(request);
    // From another machine this path falls through to the end and yields nothing, as if it did not
    // exist.
    if (path == QLatin1String("/_sim/phone") && request.peer.isLoopback())
        return admin(request);
    if (path.startsWith(QLatin1String("/notifications/mirror/")) || path.startsWith(QLatin1String("/phone/screen/"))
        || path.startsWith(QLatin1String("/phone/camera/")) || path.startsWith(QLatin1String("/phone/remote/")))
        return error(404, QStringLiteral("not found"));
    return std::nullopt;
}

// Used for both the GET answer and the POST answer, so the two have the same shape. The status is
// "running" only if the camera is active and the virtual camera is on.
QJsonObject SimPhone::cameraSettings() const
{
    QJsonObject status {{QStringLiteral("status"),
        m_camera.active && m_virtualCam ? QStringLiteral("running") : QStringLiteral("stopped")}};
    if (m_virtualCam)
        status.insert(QStringLiteral("device"), QStringLiteral("OBS Virtual Camera"));
    return {{QStringLiteral("active"), m_camera.active}, {QStringLiteral("fps"), m_fps},
        {QStringLiteral("orientation"), m_orientation}, {QStringLiteral("facing"), m_facing},
        {QStringLiteral("virtual_cam"), m_virtualCam}, {QStringLiteral("virtual_cam_status"), status}};
}

SimResponse SimPhone::session(const SimRequest &request, Stream &stream, bool camera)
{
    if (request.method == "GET") {
        if (camera)
            return json(200, cameraSettings());
        return json(200, {{QStringLiteral("active"), stream.active}});
    }
    if (request.method != "POST")
        return error(405, QStringLiteral("GET or POST"));
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject())
        return error(400, QStringLiteral("the body must be a JSON object"));
    const QJsonObject body = doc.object();
    const QJsonValue active = body.value(QLatin1String("active"));
    // A missing "active" is fine and leaves the stream as it is, so a POST can change settings
    // alone. An explicit null is not the same as missing and is refused.
    if (!active.isUndefined() && !active.isBool())
        return error(400, QStringLiteral("\"active\" must be a boolean"));
    // The screen has no settings; its sessions ignore every key but "active".
    if (camera) {
        // Checked in full before anything changes.
        const QJsonValue fps = body.value(QLatin1String("fps"));
        if (!fps.isUndefined() && (!fps.isDouble() || fps.toDouble() < 5 || fps.toDouble() > 30))
            return error(400, QStringLiteral("\"fps\" must be a number from 5 to 30"));
        const QJsonValue orientation = body.value(QLatin1String("orientation"));
        // toInt() falls back to -1 for strings and for fractions such as 90.5, and -1 matches none
        // of the four angles.
        const int degrees = orientation.toInt(-1);
        if (!orientation.isUndefined() && degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
            return error(400, QStringLiteral("\"orientation\" must be 0, 90, 180 or 270"));
        const QJsonValue facing = body.value(QLatin1String("facing"));
        if (!facing.isUndefined() && facing != QJsonValue(QStringLiteral("front"))
            && facing != QJsonValue(QStringLiteral("back")))
            return error(400, QStringLiteral("\"facing\" must be \"front\" or \"back\""));
        const QJsonValue virtualCam = body.value(QLatin1String("virtual_cam"));
        if (!virtualCam.isUndefined() && !virtualCam.isBool())
            return error(400, QStringLiteral("\"virtual_cam\" must be a boolean"));
        // All checks are passed, so from here on the request cannot fail halfway. The rate is
        // stored as a whole number: 24.5 becomes 25.
        if (!fps.isUndefined())
            m_fps = qRound(fps.toDouble());
        if (!orientation.isUndefined())
            m_orientation = degrees;
        if (facing.isString())
            m_facing = facing.toString();
        if (virtualCam.isBool())
            m_virtualCam = virtualCam.toBool();
    }
    // Requests are counted, not changes: starting a stream that is already on raises `starts`
    // again.
    if (active.isBool()) {
        const bool on = active.toBool();
        if (on)
            ++stream.starts;
        else
            ++stream.stops;
        stream.active = on;
        std::printf("phone %s: %s\n", camera ? "camera" : "screen", on ? "start" : "stop");
        // Shows the line at once even when stdout is a pipe and therefore buffered.
        std::fflush(stdout);
    }
    // Built after the changes, so the caller sees the values now in force.
    QJsonObject answer = camera ? cameraSettings() : QJsonObject {{QStringLiteral("active"), stream.active}};
    answer.insert(QStringLiteral("ok"), true);
    return json(200, answer);
}

// The picture depends on the arguments alone. The moving bands and bar make each frame differ from
// the one before, and the digits show which frame a viewer has.
QByteArray SimPhone::renderFrame(int width, int height, quint64 counter, int quality)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Diagonal colour bands that move with the counter.
    const int shift = int(counter * 12 % 360);
    for (int row = 0; row < height; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int x = 0; x < width; x += 8) {
            // Bands are 96 pixels wide and each frame moves them by 12 * 4 = 48, so the top left
            // corner changes colour on every second frame. The remainder taken for `shift` keeps
            // this sum small however large the counter grows.
            const int band = ((x + row + shift * 4) / 96) % 6;
            static constexpr QRgb colours[6] = {0xFF1F2937, 0xFF2563EB, 0xFF16A34A, 0xFFD4A94D, 0xFFDC2626, 0xFF7C3AED};
            // Pixels are coloured in runs of 8; the minimum shortens the last run when the width
            // is not a multiple of 8.
            std::fill(line + x, line + std::min(width, x + 8), colours[band]);
        }
    }
    // A bar sweeping down, and the counter in large digits.
    const int bar = int(counter * 24 % quint64(std::max(1, height)));
    // The bar moves 24 rows a frame, so at a height of 2400 it is back at the top after 100
    // frames. The lower bound of 1 on the height avoids a remainder by zero.
    fill(image, 0, bar, width, std::max(4, height / 60), 0xFFFFFFFF);
    // A picture of 1080 by 2400 gives 108, so digits are 108 wide and 216 tall and start 162
    // pixels apart.
    const int size = std::max(8, std::min(width, height) / 10);
    const QString digits = QString::number(counter);
    // A black box keeps the white digits readable over the bands and the bar: two digits get a box
    // of 2 * 162 + 54 = 378 by 324.
    fill(image, size / 2, size / 2, int(digits.size()) * (size + size / 2) + size / 2, size * 3, 0xFF000000);
    for (int i = 0; i < digits.size(); ++i)
        drawDigit(image, size + i * (size + size / 2), size, size, digits.at(i).digitValue(), 0xFFFFFFFF);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

SimResponse SimPhone::frame(Stream &stream, bool camera)
{
    if (!stream.active)
        return error(404, QStringLiteral("the stream is off"));
    // Raised before rendering, so the first frame shows 1. Frames in a bad mode count as well,
    // requests to a stopped stream do not.
    ++stream.served;
    // A quarter turn only swaps the sides, 1280 by 720 becoming 720 by 1280; the digits stay
    // upright. The screen ignores the orientation.
    const bool turned = camera && (m_orientation == 90 || m_orientation == 270);
    const int width = turned ? stream.height : stream.width;
    const int height = turned ? stream.width : stream.height;
    SimResponse response;
    response.contentType = "image/jpeg";
    if (m_frameMode == QLatin1String("not_jpeg")) {
        response.body = "this is not a picture";
        response.contentType = "application/octet-stream";
    } else if (m_frameMode == QLatin1String("truncated")) {
        // Half of a real JPEG: it starts correctly and is still labelled image/jpeg, so a client
        // notices only while decoding.
        const QByteArray whole = renderFrame(width, height, stream.served);
        response.body = whole.left(whole.size() / 2);
    } else if (m_frameMode == QLatin1String("zero")) {
        response.body = QByteArray();
    } else if (m_frameMode == QLatin1String("huge")) {
        // Very wide but only 16 rows high, which gives an extreme dimension for 320000 pixels of
        // work.
        response.body = renderFrame(20000, 16, stream.served, 30);
    } else {
        response.body = renderFrame(width, height, stream.served);
    }
    return response;
}

SimResponse SimPhone::remoteInput(const SimRequest &request)
{
    // A body that is not a JSON object becomes an empty one, has no type and ends in the "unknown
    // input type" answer.
    const QJsonObject input = QJsonDocument::fromJson(request.body).object();
    const QString type = input.value(QLatin1String("type")).toString();
    auto fraction = [&](const char *key) {
        const QJsonValue value = input.value(QLatin1String(key));
        // Both ends, 0 and 1, are accepted. A missing key or a number sent as a string fails
        // isDouble().
        return value.isDouble() && value.toDouble() >= 0 && value.toDouble() <= 1;
    };
    if (type == QLatin1String("tap")) {
        if (!fraction("x") || !fraction("y"))
            return error(400, QStringLiteral("a tap needs \"x\" and \"y\" from 0 to 1"));
    } else if (type == QLatin1String("swipe")) {
        // A missing or non-numeric "duration_ms" reads as 0 and is refused here.
        if (!fraction("x") || !fraction("y") || !fraction("x2") || !fraction("y2")
            || input.value(QLatin1String("duration_ms")).toDouble() <= 0)
            return error(
                400, QStringLiteral("a swipe needs \"x\", \"y\", \"x2\", \"y2\" from 0 to 1 and \"duration_ms\""));
    } else if (type != QLatin1String("back") && type != QLatin1String("home") && type != QLatin1String("recents")) {
        return error(400, QStringLiteral("unknown input type"));
    }
    // Only input that passed the checks is recorded, unchanged and oldest first; beyond 500 the
    // oldest goes.
    m_inputs.append(input);
    while (m_inputs.size() > 500)
        m_inputs.removeFirst();
    std::printf("remote input: %s\n", QJsonDocument(input).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return json(200, {{QStringLiteral("ok"), true}});
}

// GET: what the phone saw. POST {"frame_mode"} switches the frames to a bad
// kind ("not_jpeg", "truncated", "zero", "huge") or back ("ok");
// {"notification": any JSON} pushes one raw history entry, as a faulty phone might.
SimResponse SimPhone::admin(const SimRequest &request)
{
    if (request.method == "POST") {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QJsonValue mode = body.value(QLatin1String("frame_mode"));
        if (mode.isString()) {
            static const QStringList modes {QStringLiteral("ok"), QStringLiteral("not_jpeg"),
                QStringLiteral("truncated"), QStringLiteral("zero"), QStringLiteral("huge")};
            // The mode is checked before the notification is looked at, so an unknown mode also
            // stops a notification in the same body. A mode that is not a string is ignored.
            if (!modes.contains(mode.toString()))
                return error(400, QStringLiteral("unknown frame mode"));
            m_frameMode = mode.toString();
        }
        if (body.contains(QLatin1String("notification"))) {
            // Adds what is already due first, so that the pushed entry ends up on top as the
            // newest.
            grow();
            m_entries.prepend(body.value(QLatin1String("notification")));
        }
    }
    auto streamState = [](const Stream &stream) {
        // `served` is cast because QJsonValue has no unsigned 64-bit integer type.
        return QJsonObject {{QStringLiteral("active"), stream.active}, {QStringLiteral("starts"), stream.starts},
            {QStringLiteral("stops"), stream.stops}, {QStringLiteral("served"), qint64(stream.served)}};
    };
    // "notifications" is the number of entries stored at this moment. A GET does not call grow(),
    // so it reports 0 until the history is first read or pushed to.
    return json(200,
        {{QStringLiteral("screen"), streamState(m_screen)}, {QStringLiteral("camera"), streamState(m_camera)},
            {QStringLiteral("inputs"), m_inputs}, {QStringLiteral("frame_mode"), m_frameMode},
            {QStringLiteral("notifications"), m_entries.size()}});
}

} // namespace velstrom::sim
