/*
 * Shows a phone's screen or camera as a stream of single pictures fetched over HTTP. setStreaming
 * opens the session and starts the m_beat timer; tick starts fetchFrame, whose bytes go to the
 * decoder, and showFrame publishes the result. m_acceptFrames shuts out pictures that arrive after
 * a stop, and m_fetching keeps frame requests from overlapping. Coroutines that use the model
 * after a wait hold a QPointer and check it first, since the model may be destroyed meanwhile.
 * Settings decides whether an instance takes camera options or sends drags to the phone as input.
 */
#include "phonelink/phone_live_frame_model.h"

#include "core/l10n/velstrom_strings.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "phonelink/phone_link_rules.h"
#include "phonelink/phone_live_rules.h"
#include "ui/velstrom_toast.h"

#include <QJsonDocument>
#include <QPointer>

#include <cmath>

namespace velstrom {

namespace {

QString localized(const QString &key, const StringParams &params = {})
{
    return VelstromStrings::current().tr(key, params);
}

// A request whose answer nobody waits for; it touches nothing but the client.
QCoro::Task<> postQuietly(AgentApi *api, QString path, QJsonValue body)
{
    try {
        // The parameters are taken by value so that they live in the coroutine's own frame;
        // leave(), which starts this from the destructor as well, has returned long before the
        // answer comes.
        const HttpResponse response = co_await api->postFirst(path, body, PhoneLiveFrameModel::sessionTimeout);
        Q_UNUSED(response);
    } catch (const std::exception &) {
    }
}

} // namespace

PhoneLiveFrameModel::Settings PhoneLiveFrameModel::screenSettings()
{
    // Values are matched to the Settings fields by position. Swapping the two flags at the end
    // would still compile and exchange the abilities of screen and camera.
    return {AgentEndpoints::phoneScreenSession, AgentEndpoints::phoneScreenFrame,
        QStringLiteral("phone_screen_description"), QStringLiteral("phone_screen_file_note"), true, false};
}

PhoneLiveFrameModel::Settings PhoneLiveFrameModel::cameraSettings()
{
    return {AgentEndpoints::phoneCameraSession, AgentEndpoints::phoneCameraFrame,
        QStringLiteral("phone_camera_description"), QStringLiteral("phone_camera_file_note"), false, true};
}

QString PhoneLiveFrameModel::description() const
{
    return localized(m_settings.description);
}

QString PhoneLiveFrameModel::fileNote() const
{
    return localized(m_settings.fileNote);
}

PhoneLiveFrameModel::PhoneLiveFrameModel(AgentApi *api, VelstromToast *toasts, Settings settings, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_toasts(toasts)
    , m_settings(std::move(settings))
{
    // Qt's default coarse timer may drift by about 5 percent, which would show as uneven frame
    // pacing.
    m_beat.setTimerType(Qt::PreciseTimer);
    connect(&m_beat, &QTimer::timeout, this, &PhoneLiveFrameModel::tick);
    connect(&m_decoder, &PhoneFrameDecoder::decoded, this, &PhoneLiveFrameModel::showFrame);
}

PhoneLiveFrameModel::~PhoneLiveFrameModel()
{
    // Lets a running session be ended on the phone as well. The API client must therefore still
    // exist when this model is destroyed.
    leave();
}

void PhoneLiveFrameModel::detach(QCoro::Task<> task)
{
    // Nobody awaits a detached task, so its coroutine has to catch request errors itself and check
    // that the model still exists.
    task.then([] {});
}

void PhoneLiveFrameModel::setControlEnabled(bool on)
{
    // Signals go out on a real change only, as in setBusy and setError, so setting the same value
    // again does not wake QML bindings.
    if (on == m_controlEnabled)
        return;
    m_controlEnabled = on;
    Q_EMIT controlEnabledChanged();
}

void PhoneLiveFrameModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void PhoneLiveFrameModel::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

int PhoneLiveFrameModel::intervalMs() const
{
    // The camera's beat depends on m_fps, so a running timer needs restartBeat after the rate
    // changes; the screen has a fixed interval.
    if (m_settings.cameraControls)
        return static_cast<int>(PhoneLiveRules::cameraInterval(m_fps).count());
    return static_cast<int>(PhoneLiveRules::screenInterval.count());
}

QString PhoneLiveFrameModel::virtualCamLine() const
{
    // Order of precedence: nothing while the virtual camera is off, then an error, then the device
    // with its status, and the install hint when no device is reported.
    if (!m_virtualCam)
        return QString();
    if (!m_vcamError.isEmpty())
        return m_vcamError;
    if (!m_vcamDevice.isEmpty()) {
        // An ellipsis stands in while the status is unset or empty. The optional is dereferenced
        // only once it is known to hold text.
        const QString status = m_vcamStatus.value_or(QString()).isEmpty() ? QStringLiteral("\u2026") : *m_vcamStatus;
        return localized(QStringLiteral("phone_vcam_line"),
            {{QStringLiteral("device"), m_vcamDevice}, {QStringLiteral("status"), status}});
    }
    return localized(QStringLiteral("phone_vcam_install"));
}

void PhoneLiveFrameModel::toggle()
{
    if (m_busy)
        return;
    detach(setStreaming(!m_active));
}

QCoro::Task<> PhoneLiveFrameModel::setStreaming(bool on)
{
    // m_busy is set before the first wait, so a second call made while the request runs ends here
    // instead of opening a competing session.
    if (m_busy)
        co_return;
    QPointer<PhoneLiveFrameModel> self(this);
    setBusy(true);
    // The screen sends just the active flag; the camera sends its current options along, so the
    // session starts with what the page shows.
    QJsonObject body {{QStringLiteral("active"), on}};
    if (m_settings.cameraControls) {
        body.insert(QStringLiteral("fps"), m_fps);
        body.insert(QStringLiteral("orientation"), m_orientation);
        body.insert(QStringLiteral("facing"), m_facing);
        body.insert(QStringLiteral("virtual_cam"), m_virtualCam);
    }
    bool ok = false;
    try {
        const QJsonValue payload(body);
        const HttpResponse response = co_await m_api->postFirst(m_settings.sessionPath, payload, sessionTimeout);
        Q_UNUSED(response);
        ok = true;
    } catch (const std::exception &) {
    }
    // Once the model is gone no member may be touched, not even to clear the busy flag.
    if (!self)
        co_return;
    // A failed request leaves m_active and the timer as they were, so a stream that could not be
    // stopped goes on running. Busy has to be cleared on this path too.
    if (!ok) {
        setError(localized(QStringLiteral("phone_agent_unreachable")));
        if (m_toasts)
            m_toasts->userError(localized(QStringLiteral("phone_agent_unreachable")));
        setBusy(false);
        co_return;
    }
    m_beat.stop();
    // Set before dropFrame, so a frame request still under way cannot bring a picture back after
    // the stop.
    m_acceptFrames = on;
    if (on != m_active) {
        m_active = on;
        Q_EMIT activeChanged();
    }
    setError(QString());
    if (!on)
        dropFrame();
    if (on) {
        if (m_toasts)
            m_toasts->info(localized(QStringLiteral("phone_keep_unlocked")));
        // m_active is already true here, which fetchFrame requires. Fetching at once shows the
        // first picture without waiting a whole beat.
        restartBeat();
        detach(fetchFrame());
        if (m_settings.cameraControls)
            detach(readSettings());
    }
    setBusy(false);
}

void PhoneLiveFrameModel::restartBeat()
{
    // Starting a running QTimer restarts it, so this also applies a new interval.
    m_beat.start(intervalMs());
}

// May be called at any time and repeatedly: timer, pending decode and drag are always reset, but
// the stop request and the signals need an active session. m_active turns false before
// activeChanged goes out, so a listener that calls leave() again does no second stop.
void PhoneLiveFrameModel::leave()
{
    m_beat.stop();
    m_acceptFrames = false;
    m_tickMissed = false;
    m_decoder.clearPending();
    m_dragStart.reset();
    m_dragCurrent.reset();
    if (!m_active)
        return;
    m_active = false;
    // The answer is not awaited: the page is already gone.
    const QJsonValue payload(QJsonObject {{QStringLiteral("active"), false}});
    detach(postQuietly(m_api, m_settings.sessionPath, payload));
    dropFrame();
    Q_EMIT activeChanged();
}

void PhoneLiveFrameModel::tick()
{
    // One request at a time: a slow link lowers the frame rate instead of
    // piling requests up behind each other.
    if (m_fetching) {
        ++m_skippedTicks;
        // A flag, not a count: three beats missed during one slow request lead to a single
        // follow-up fetch.
        m_tickMissed = true;
        return;
    }
    detach(fetchFrame());
}

QCoro::Task<> PhoneLiveFrameModel::fetchFrame()
{
    if (m_fetching || !m_active)
        co_return;
    QPointer<PhoneLiveFrameModel> self(this);
    m_fetching = true;
    // Stays empty on an exception or a status other than 200. The last picture then remains on
    // show and the next beat tries again.
    std::optional<QByteArray> bytes;
    try {
        const HttpResponse response = co_await m_api->getFirst(m_settings.framePath, readTimeout);
        if (response.status == 200)
            bytes = response.body;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    // Cleared before the stop check below; otherwise a stop during a request would leave it set
    // and block fetching in the next session.
    m_fetching = false;
    if (!m_acceptFrames)
        co_return;
    if (bytes) {
        // A received frame proves the connection works, so an older error message goes away.
        setError(QString());
        m_decoder.submit(std::move(*bytes), m_displaySize);
    }
    if (m_settings.cameraControls) {
        // Counts finished requests, failed ones included, and reads the camera settings back on
        // each tenth, so changes made on the phone reach the page without a timer of their own.
        m_frameCounter = (m_frameCounter + 1) % 10;
        if (m_frameCounter == 0)
            detach(readSettings());
    }
    // A beat passed while this request ran: the next one goes now rather
    // than a whole beat later, so a slow link costs only its own delay.
    if (m_tickMissed && m_active) {
        // Reset before the follow-up starts, so that only beats missed during the new request can
        // trigger another one.
        m_tickMissed = false;
        detach(fetchFrame());
    }
}

void PhoneLiveFrameModel::showFrame(const QImage &image, QSize frameSize)
{
    // Decoding ends later than the request, so a picture can still arrive here after leave() or a
    // stop.
    if (!m_acceptFrames)
        return;
    // Worked out before m_frame is replaced, because it asks whether a picture was there before.
    // frameSizeChanged then goes out ahead of frameChanged, so listeners know the new size when
    // the picture changes.
    const bool sizeChanged = m_frame.isNull() || QSizeF(frameSize) != m_frameSize;
    m_frame = image;
    ++m_frameSerial;
    if (sizeChanged) {
        m_frameSize = QSizeF(frameSize);
        Q_EMIT frameSizeChanged();
    }
    Q_EMIT frameChanged();
}

void PhoneLiveFrameModel::dropFrame()
{
    // Done even with no picture on show, since one may still be waiting to be decoded.
    m_decoder.clearPending();
    if (m_frame.isNull() && m_frameSize.isEmpty())
        return;
    m_frame = QImage();
    m_frameSize = QSizeF();
    // The serial rises when the picture is removed too, so an empty view also counts as a new
    // state.
    ++m_frameSerial;
    Q_EMIT frameSizeChanged();
    Q_EMIT frameChanged();
}

QCoro::Task<> PhoneLiveFrameModel::readSettings()
{
    QPointer<PhoneLiveFrameModel> self(this);
    QJsonObject map;
    try {
        const HttpResponse response = co_await m_api->getFirst(m_settings.sessionPath, readTimeout);
        // Until the self check only locals are used, so the early returns are fine even if the
        // model is gone.
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (response.status != 200 || !doc.isObject())
            co_return;
        map = doc.object();
    } catch (const std::exception &) {
        co_return;
    }
    if (!self)
        co_return;
    bool changed = false;
    // Each field is taken over only with the right type and a valid value; a missing or odd one
    // keeps what the model has. The differences are gathered in one flag, so a full answer causes
    // a single cameraChanged.
    const QJsonValue fps = map.value(QLatin1String("fps"));
    if (fps.isDouble()) {
        const int next = PhoneLiveRules::clampFps(fps.toDouble());
        changed |= next != m_fps;
        m_fps = next;
    }
    const QJsonValue orientation = map.value(QLatin1String("orientation"));
    if (orientation.isDouble() && PhoneLiveRules::validOrientation(orientation.toDouble())) {
        const int next = static_cast<int>(orientation.toDouble());
        changed |= next != m_orientation;
        m_orientation = next;
    }
    const QString facing = map.value(QLatin1String("facing")).toString();
    if (facing == QLatin1String("front") || facing == QLatin1String("back")) {
        changed |= facing != m_facing;
        m_facing = facing;
    }
    const QJsonValue virtualCam = map.value(QLatin1String("virtual_cam"));
    if (virtualCam.isBool()) {
        changed |= virtualCam.toBool() != m_virtualCam;
        m_virtualCam = virtualCam.toBool();
    }
    const QJsonValue status = map.value(QLatin1String("virtual_cam_status"));
    // Without this object the last known status stays. Within it a missing field reads as "", so
    // an error the phone no longer reports is cleared.
    if (status.isObject()) {
        const QJsonObject vcam = status.toObject();
        const QString text = PhoneLinkRules::textOf(vcam.value(QLatin1String("status")));
        const QString error = PhoneLinkRules::textOf(vcam.value(QLatin1String("error")));
        const QString device = PhoneLinkRules::textOf(vcam.value(QLatin1String("device")));
        changed |= m_vcamStatus != text || m_vcamError != error || m_vcamDevice != device;
        m_vcamStatus = text;
        m_vcamError = error;
        m_vcamDevice = device;
    }
    if (changed)
        Q_EMIT cameraChanged();
}

// Sends one option, then reads the settings back so the page ends up with the values the phone
// really uses. The change is taken by value because it is needed again after the waits.
QCoro::Task<> PhoneLiveFrameModel::changeSetting(QJsonObject change)
{
    QPointer<PhoneLiveFrameModel> self(this);
    bool ok = false;
    try {
        const QJsonValue payload(change);
        const HttpResponse response = co_await m_api->postFirst(m_settings.sessionPath, payload, sessionTimeout);
        ok = response.status == 200;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    if (!ok) {
        if (m_toasts)
            m_toasts->userError(localized(QStringLiteral("phone_camera_settings_failed")));
        co_return;
    }
    if (change.contains(QLatin1String("orientation")) || change.contains(QLatin1String("facing"))) {
        // The next frame is measured again.
        m_frameSize = QSizeF();
        Q_EMIT frameSizeChanged();
    }
    co_await readSettings();
    // The second wait needs its own check; the model may have gone during the read even though it
    // survived the post.
    if (!self)
        co_return;
    if (m_active && change.contains(QLatin1String("fps"))) {
        // Runs after the read-back, so the new interval comes from the rate the phone reported,
        // not just the one asked for.
        restartBeat();
        Q_EMIT activeChanged();
    }
}

void PhoneLiveFrameModel::setFps(double fps)
{
    const int next = PhoneLiveRules::clampFps(fps);
    if (next != m_fps) {
        // The new value shows at once, before the phone has answered. If the request fails, it
        // stays until a later readSettings brings the phone's value. The other camera setters work
        // the same way.
        m_fps = next;
        Q_EMIT cameraChanged();
    }
    detach(changeSetting(QJsonObject {{QStringLiteral("fps"), next}}));
}

void PhoneLiveFrameModel::setOrientation(int degrees)
{
    if (!PhoneLiveRules::validOrientation(degrees))
        return;
    m_orientation = degrees;
    Q_EMIT cameraChanged();
    detach(changeSetting(QJsonObject {{QStringLiteral("orientation"), degrees}}));
}

void PhoneLiveFrameModel::setFacing(const QString &facing)
{
    if (facing != QLatin1String("front") && facing != QLatin1String("back"))
        return;
    m_facing = facing;
    Q_EMIT cameraChanged();
    detach(changeSetting(QJsonObject {{QStringLiteral("facing"), facing}}));
}

void PhoneLiveFrameModel::setVirtualCam(bool on)
{
    m_virtualCam = on;
    Q_EMIT cameraChanged();
    detach(changeSetting(QJsonObject {{QStringLiteral("virtual_cam"), on}}));
}

void PhoneLiveFrameModel::dragStarted(QPointF position)
{
    m_dragStart = position;
    m_dragCurrent = position;
}

void PhoneLiveFrameModel::dragMoved(QPointF position)
{
    // Moves without a started drag are ignored, so pointer hovering leaves no trace.
    if (m_dragStart)
        m_dragCurrent = position;
}

void PhoneLiveFrameModel::dragEnded(QSizeF view)
{
    if (!m_dragStart)
        return;
    const QPointF start = *m_dragStart;
    const QPointF end = m_dragCurrent.value_or(start);
    // Cleared before the checks below, so a drag that is refused leaves no old start point for
    // later moves.
    m_dragStart.reset();
    m_dragCurrent.reset();
    // A picture must be on show, because dragInput gets the frame size along with the view size to
    // place the drag.
    if (!m_settings.remoteInput || !m_controlEnabled || !m_active || m_frame.isNull())
        return;
    const std::optional<QJsonObject> input = PhoneLiveRules::dragInput(start, end, view, m_frameSize);
    if (input)
        detach(sendInput(*input));
}

void PhoneLiveFrameModel::sendKey(const QString &type)
{
    // Only these three names reach the phone; anything else is dropped without a message.
    if (type != QLatin1String("back") && type != QLatin1String("home") && type != QLatin1String("recents"))
        return;
    detach(sendInput(QJsonObject {{QStringLiteral("type"), type}}));
}

void PhoneLiveFrameModel::sideButton(bool forward)
{
    if (!m_settings.remoteInput || !m_controlEnabled || !m_active || m_frame.isNull())
        return;
    // Maps a mouse's side buttons: forward goes to the home screen, the other one step back.
    sendKey(forward ? QStringLiteral("home") : QStringLiteral("back"));
}

QCoro::Task<> PhoneLiveFrameModel::sendInput(QJsonObject input)
{
    QPointer<PhoneLiveFrameModel> self(this);
    try {
        const QJsonValue payload(input);
        const HttpResponse response
            = co_await m_api->postFirst(AgentEndpoints::phoneRemoteInput, payload, inputTimeout);
        Q_UNUSED(response);
    } catch (const std::exception &) {
        // The phone may have remote control off; nothing to tell.
    }
    // Emitted after a failed request as well, so it tells that the attempt is over, not that the
    // phone acted on it.
    if (self)
        Q_EMIT inputSent(input);
}

} // namespace velstrom
