#pragma once

#include "phonelink/phone_frame_decoder.h"

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velstrom {

class AgentApi;
class VelstromToast;

using namespace std::chrono_literals;

// The live picture of the main phone: its screen with remote control, or its
// camera with the camera settings. Start/Stop switches the stream at the
// agent; while active the latest frame is fetched on a fixed beat, decoded off
// the interface thread and handed to `PhoneFrameItem`.
class PhoneLiveFrameModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the phone link page")
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString fileNote READ fileNote CONSTANT)
    Q_PROPERTY(bool remoteInput READ remoteInput CONSTANT)
    Q_PROPERTY(bool cameraControls READ cameraControls CONSTANT)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool controlEnabled READ controlEnabled WRITE setControlEnabled NOTIFY controlEnabledChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameSizeChanged)
    Q_PROPERTY(QSizeF frameSize READ frameSize NOTIFY frameSizeChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(int fps READ fps NOTIFY cameraChanged)
    Q_PROPERTY(int orientation READ orientation NOTIFY cameraChanged)
    Q_PROPERTY(QString facing READ facing NOTIFY cameraChanged)
    Q_PROPERTY(bool virtualCam READ virtualCam NOTIFY cameraChanged)
    Q_PROPERTY(QString virtualCamLine READ virtualCamLine NOTIFY cameraChanged)
    Q_PROPERTY(bool virtualCamLineIsError READ virtualCamLineIsError NOTIFY cameraChanged)
    Q_PROPERTY(int intervalMs READ intervalMs NOTIFY activeChanged)
public:
    struct Settings {
        QString sessionPath;
        QString framePath;
        QString description;
        QString fileNote;
        bool remoteInput = false;
        bool cameraControls = false;
    };
    static Settings screenSettings();
    static Settings cameraSettings();

    static constexpr std::chrono::milliseconds sessionTimeout = 15s;
    static constexpr std::chrono::milliseconds readTimeout = 4s;
    static constexpr std::chrono::milliseconds inputTimeout = 3s;

    PhoneLiveFrameModel(AgentApi *api, VelstromToast *toasts, Settings settings, QObject *parent = nullptr);
    ~PhoneLiveFrameModel() override;

    // The settings name the texts by key.
    QString description() const;
    QString fileNote() const;
    bool remoteInput() const { return m_settings.remoteInput; }
    bool cameraControls() const { return m_settings.cameraControls; }
    bool active() const { return m_active; }
    bool busy() const { return m_busy; }
    bool controlEnabled() const { return m_controlEnabled; }
    void setControlEnabled(bool on);
    bool hasFrame() const { return !m_frame.isNull(); }
    QSizeF frameSize() const { return m_frameSize; }
    QImage frame() const { return m_frame; }
    // Counts every frame shown; the picture item redraws when it moves.
    quint64 frameSerial() const { return m_frameSerial; }
    QString error() const { return m_error; }
    // The picture item's size in device pixels: frames are decoded no larger than needed.
    void setDisplaySize(QSize pixels) { m_displaySize = pixels; }
    int fps() const { return m_fps; }
    int orientation() const { return m_orientation; }
    QString facing() const { return m_facing; }
    bool virtualCam() const { return m_virtualCam; }
    QString virtualCamLine() const;
    bool virtualCamLineIsError() const { return !m_vcamError.isEmpty(); }
    // The frame beat of the running stream.
    int intervalMs() const;
    bool fetching() const { return m_fetching; }
    // Ticks that found the previous request still under way.
    int skippedTicks() const { return m_skippedTicks; }
    // Frames replaced by a newer one before they were drawn.
    int droppedFrames() const { return m_decoder.dropped(); }

    // Start when stopped, stop when active; each returns when the agent answered.
    QCoro::Task<> setStreaming(bool on);
    Q_INVOKABLE void toggle();
    // The view is gone or the page was left: stop the beat and switch the
    // stream off without waiting for the answer.
    Q_INVOKABLE void leave();

    QCoro::Task<> fetchFrame();
    QCoro::Task<> readSettings();
    QCoro::Task<> changeSetting(QJsonObject change);

    // Mouse input over the picture area of size `view`.
    Q_INVOKABLE void dragStarted(QPointF position);
    Q_INVOKABLE void dragMoved(QPointF position);
    Q_INVOKABLE void dragEnded(QSizeF view);
    // "back", "home" or "recents".
    Q_INVOKABLE void sendKey(const QString &type);
    // The mouse's side buttons: back sends back, forward sends home.
    Q_INVOKABLE void sideButton(bool forward);

    Q_INVOKABLE void setFps(double fps);
    Q_INVOKABLE void setOrientation(int degrees);
    Q_INVOKABLE void setFacing(const QString &facing);
    Q_INVOKABLE void setVirtualCam(bool on);

Q_SIGNALS:
    void activeChanged();
    void busyChanged();
    void controlEnabledChanged();
    void frameSizeChanged();
    void frameChanged();
    void errorChanged();
    void cameraChanged();
    // A remote input left for the phone (after the request completed or failed).
    void inputSent(const QJsonObject &input);

private:
    void tick();
    void showFrame(const QImage &image, QSize frameSize);
    void dropFrame();
    void setBusy(bool busy);
    void setError(const QString &error);
    void restartBeat();
    QCoro::Task<> sendInput(QJsonObject input);
    void detach(QCoro::Task<> task);

    AgentApi *m_api;
    VelstromToast *m_toasts;
    Settings m_settings;
    PhoneFrameDecoder m_decoder;
    QTimer m_beat;
    bool m_active = false;
    bool m_busy = false;
    bool m_controlEnabled = true;
    bool m_fetching = false;
    bool m_tickMissed = false;
    bool m_acceptFrames = false;
    int m_skippedTicks = 0;
    QImage m_frame;
    QSizeF m_frameSize;
    QSize m_displaySize;
    quint64 m_frameSerial = 0;
    QString m_error;
    int m_fps = 15;
    int m_orientation = 0;
    QString m_facing = QStringLiteral("front");
    bool m_virtualCam = true;
    std::optional<QString> m_vcamStatus;
    QString m_vcamError;
    QString m_vcamDevice;
    int m_frameCounter = 0;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_dragCurrent;
};

} // namespace velstrom
