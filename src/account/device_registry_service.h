#pragma once

#include "account/registered_device.h"
#include "cloud/document_snapshot.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentIdentityStore;
class Clock;
class CloudAccount;
class DeviceConfig;
class DocumentStore;
class VelstromEnv;

// This PC's row in the user's device registry, its presence heartbeat, and
// the merged registry the screens list. One per process (AppContext owns it).
class DeviceRegistryService final : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds heartbeatInterval {45000};
    };

    struct Deps {
        CloudAccount *account = nullptr;
        DocumentStore *documents = nullptr;
        AgentIdentityStore *identity = nullptr;
        const VelstromEnv *env = nullptr;
        const DeviceConfig *deviceConfig = nullptr;
        const Clock *clock = nullptr;
    };

    DeviceRegistryService(Deps deps, Options options, QObject *parent = nullptr);
    explicit DeviceRegistryService(Deps deps, QObject *parent = nullptr);

    // Merge-writes this PC's row (online true, server-time lastSeenAt) when
    // signed in. Throws the document store's error when the write fails.
    QCoro::Task<> registerDesktopClient();
    void startPresenceHeartbeat();
    void stopPresenceHeartbeat();
    bool heartbeatRunning() const { return m_heartbeat.isActive(); }
    // Never throws.
    QCoro::Task<> markCurrentDeviceOffline();
    QCoro::Task<> touchMobileClient();

    // Throws the document store's error when the read fails.
    QCoro::Task<QList<RegisteredDevice>> listDevices();
    QCoro::Task<QList<RegisteredDevice>> mergeDeviceRegistry(QList<DocumentSnapshot> documents);
    QCoro::Task<QList<RegisteredDevice>> listDevicesForDesktop();
    // The row's delete never throws: false tells the caller it failed, while
    // the token map and the active agent are updated either way.
    QCoro::Task<bool> removeDevice(QString agentId);
    // Heartbeat off, row offline, then signed out.
    QCoro::Task<> signOutUser();

    // The id of this PC's row: the agent id, else "desktop_" + the first 8 characters of the uid.
    QCoro::Task<QString> currentRowId();

Q_SIGNALS:
    void heartbeatTick(); // after each heartbeat write was started

private:
    void beat();
    QCoro::Task<> heartbeatWrite();

    Deps m_deps;
    Options m_options;
    QTimer m_heartbeat;
};

} // namespace velstrom
