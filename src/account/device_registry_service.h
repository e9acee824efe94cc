#pragma once

#include "account/registered_device.h"
#include "cloud/document_snapshot.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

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
        // The id the agent on this PC reports for itself; none when it does
        // not answer. Asked once, when this PC's row id is first chosen.
        std::function<QCoro::Task<std::optional<QString>>()> localAgentId;
        // Whether this install already wrote its row under the older id rule
        // (an onboarding finished before); such an install keeps that row.
        std::function<bool()> registeredBefore;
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
    // Deletes the row first; only when that succeeded (or nobody is signed
    // in) are the agent's token and the active pairing dropped. Never throws:
    // false means the row is still there and nothing local changed.
    QCoro::Task<bool> removeDevice(QString agentId);
    // Heartbeat off, row offline, then signed out.
    QCoro::Task<> signOutUser();

    // The id of this PC's own row, kept apart from the active agent (which
    // switching PCs changes). Chosen once and then kept: the id an older
    // build wrote the row under, else the local agent's own id, else
    // "desktop_" + the first 8 characters of the uid. Empty when signed out
    // and nothing was chosen yet. Never throws.
    QCoro::Task<QString> currentRowId();

Q_SIGNALS:
    void heartbeatTick(); // after each heartbeat write was started

private:
    void beat();
    QCoro::Task<> heartbeatWrite();
    QCoro::Task<QString> chooseRowId(QString uid);

    Deps m_deps;
    Options m_options;
    QTimer m_heartbeat;
};

} // namespace velstrom
