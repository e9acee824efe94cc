#pragma once

#include "sim_http_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace velstrom::sim {

// The main phone as the agent sees it: the notification history the phone
// pushed (it grows over time with messages from several apps), the screen and
// camera streams as JPEG frames of a moving test pattern with a frame counter,
// the camera settings, and the remote input the PC sends.
class SimPhone {
public:
    struct Options {
        // A new notification arrives this often; 0 keeps the history as it is.
        int notificationIntervalMs = 5000;
        std::function<qint64()> nowMs; // empty: the system clock
    };

    SimPhone();
    explicit SimPhone(Options options);
    void setNotificationInterval(int ms) { m_options.notificationIntervalMs = ms; }

    // Nothing when the path is not a phone path.
    std::optional<SimResponse> handle(const SimRequest &request);

    // A test pattern frame: the counter drawn in, the pattern moved by it.
    static QByteArray renderFrame(int width, int height, quint64 counter, int quality = 70);

private:
    struct Stream {
        int width = 0;
        int height = 0;
        bool active = false;
        int starts = 0;
        int stops = 0;
        quint64 served = 0;
    };

    qint64 now() const;
    void grow();
    QJsonArray history(bool chatsOnly);
    SimResponse session(const SimRequest &request, Stream &stream, bool camera);
    SimResponse frame(Stream &stream, bool camera);
    SimResponse remoteInput(const SimRequest &request);
    SimResponse admin(const SimRequest &request);
    QJsonObject cameraSettings() const;

    Options m_options;
    qint64 m_startMs = 0;
    int m_generated = 0;
    QJsonArray m_entries; // newest first
    Stream m_screen;
    Stream m_camera;
    int m_fps = 15;
    int m_orientation = 0;
    QString m_facing = QStringLiteral("front");
    bool m_virtualCam = true;
    QJsonArray m_inputs;
    QString m_frameMode = QStringLiteral("ok");
};

} // namespace velstrom::sim
