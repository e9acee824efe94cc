/*
 * Maintains this PC's document under the user's devices collection and merges the registry with
 * the locally paired agents into one sorted list. Both row writers get their id from currentRowId,
 * which returns the id kept in the identity store or has chooseRowId pick and keep one. While the
 * heartbeat runs, each beat starts a full registration write without waiting for it. Those writes
 * need a signed-in account, so signing out has to come after the offline write.
 */
#include "account/device_registry_service.h"

#include "account/agent_identity_store.h"
#include "account/device_config.h"
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "core/clock.h"
#include "core/velstrom_env.h"

#include <QLoggingCategory>
#include <QMap>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcRegistry, "velstrom.account.registry", QtWarningMsg)

namespace velstrom {

namespace {

const QString desktopValue = QStringLiteral("desktop");
const QString desktopPrefix = QStringLiteral("desktop_");

QString devicesCollection(const QString &uid)
{
    return QStringLiteral("users/") + uid + QStringLiteral("/devices");
}

// Row ids come from the registry itself; one with a "/" would address a
// document below another row, so it is never written or deleted.
bool usableRowId(const QString &id)
{
    return !id.isEmpty() && !id.contains(QLatin1Char('/'));
}

// A kept uid-based id means "this PC goes by the uid form": each user who
// signs in here gets the row named after their own uid.
QString keptRowId(const QString &kept, const QString &uid)
{
    // With a kept id of desktop_aaaaaaaa and a uid of bbbbbbbbcc the result is desktop_bbbbbbbb.
    // Signed out, there is no uid to build from and the kept id is returned unchanged.
    if (kept.startsWith(desktopPrefix) && !uid.isEmpty())
        return desktopPrefix + uid.left(8);
    return kept;
}

} // namespace

DeviceRegistryService::DeviceRegistryService(Deps deps, Options options, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
    , m_options(options)
{
    m_heartbeat.setInterval(m_options.heartbeatInterval);
    connect(&m_heartbeat, &QTimer::timeout, this, &DeviceRegistryService::beat);
}

DeviceRegistryService::DeviceRegistryService(Deps deps, QObject *parent)
    : DeviceRegistryService(deps, Options {}, parent)
{
}

QCoro::Task<QString> DeviceRegistryService::currentRowId()
{
    const QString uid = m_deps.account->uid();
    // A kept id is answered even when signed out; only a first choice needs the uid.
    if (const std::optional<QString> kept = m_deps.identity->deviceRowId())
        co_return keptRowId(*kept, uid);
    if (uid.isEmpty())
        co_return QString();
    co_return co_await chooseRowId(uid);
}

QCoro::Task<QString> DeviceRegistryService::chooseRowId(QString uid)
{
    const QString uidRowId = desktopPrefix + uid.left(8);
    std::optional<QString> local;
    if (m_deps.localAgentId) {
        try {
            local = co_await m_deps.localAgentId();
        } catch (const std::exception &error) {
            qCDebug(lcRegistry) << "the local agent did not tell its id:" << error.what();
        }
        // An id that cannot name a row is treated as if the local agent had not answered.
        if (local && !usableRowId(*local))
            local.reset();
    }
    // Older builds wrote the row under "velstrom_agent_id", which switching
    // PCs also rewrote. That row stays this PC's unless the local agent says
    // the id is another PC's.
    const QString legacy = (co_await m_deps.identity->agentId()).value_or(QString());
    const bool registeredBefore = m_deps.registeredBefore && m_deps.registeredBefore();
    QString chosen;
    // With a legacy id of A, a local answer of A or none keeps A, while a local answer of B
    // selects B. With no usable legacy id, an install that registered before keeps the uid form
    // even if the local agent answers.
    if (usableRowId(legacy) && (!local || *local == legacy))
        chosen = legacy;
    else if (registeredBefore && !usableRowId(legacy))
        chosen = uidRowId; // the row this install has written so far
    else if (local)
        chosen = *local;
    else
        chosen = uidRowId;
    // The account and the kept id are read again here because other code may have run during the
    // awaits above.
    if (m_deps.account->uid() != uid)
        co_return chosen; // the user changed meanwhile: keep nothing for them
    if (const std::optional<QString> kept = m_deps.identity->deviceRowId())
        co_return keptRowId(*kept, uid); // a concurrent call chose first
    m_deps.identity->setDeviceRowId(chosen);
    qCInfo(lcRegistry) << "this PC's registry row is" << chosen;
    co_return chosen;
}

QCoro::Task<> DeviceRegistryService::registerDesktopClient()
{
    if (!m_deps.account->signedIn())
        co_return;
    const QString uid = m_deps.account->uid();
    const QString rowId = co_await currentRowId();
    if (!usableRowId(rowId))
        co_return;
    const QVariantMap row {
        {QStringLiteral("name"), m_deps.deviceConfig->getMainPc().value(QStringLiteral("name"))},
        {QStringLiteral("agentId"), rowId},
        {QStringLiteral("platform"), desktopValue},
        {QStringLiteral("kind"), desktopValue},
        {QStringLiteral("type"), desktopValue},
        {QStringLiteral("relayUrl"), m_deps.env->effectiveRelayUrl()},
        {QStringLiteral("lastSeenAt"), FieldValue::serverTimestamp()},
        {QStringLiteral("online"), true},
    };
    co_await m_deps.documents->setMerge(devicesCollection(uid) + QLatin1Char('/') + rowId, row);
}

void DeviceRegistryService::startPresenceHeartbeat()
{
    // Stopping first means that a call while signed out also ends a heartbeat left running.
    stopPresenceHeartbeat();
    if (!m_deps.account->signedIn())
        return;
    // QTimer first fires after a whole interval, 45 seconds by default, so the first write is
    // started by hand.
    beat();
    m_heartbeat.start();
}

void DeviceRegistryService::stopPresenceHeartbeat()
{
    m_heartbeat.stop();
}

void DeviceRegistryService::beat()
{
    // Not awaited, so the timer slot returns without waiting for the store. Failures are caught in
    // heartbeatWrite because no caller is there to receive them.
    QCoro::connect(heartbeatWrite(), this, [] {});
    Q_EMIT heartbeatTick();
}

QCoro::Task<> DeviceRegistryService::heartbeatWrite()
{
    try {
        co_await registerDesktopClient();
    } catch (const std::exception &error) {
        qCDebug(lcRegistry) << "heartbeat write failed:" << error.what();
    }
}

QCoro::Task<> DeviceRegistryService::markCurrentDeviceOffline()
{
    try {
        if (!m_deps.account->signedIn())
            co_return;
        const QString uid = m_deps.account->uid();
        const QString rowId = co_await currentRowId();
        if (!usableRowId(rowId))
            co_return;
        // Names just the two fields that change; the merge leaves the row's name, platform and
        // relay address as they were.
        const QVariantMap offline {
            {QStringLiteral("online"), false},
            {QStringLiteral("lastSeenAt"), FieldValue::serverTimestamp()},
        };
        co_await m_deps.documents->setMerge(devicesCollection(uid) + QLatin1Char('/') + rowId, offline);
    } catch (const std::exception &error) {
        qCDebug(lcRegistry) << "marking the device offline failed:" << error.what();
    }
}

QCoro::Task<> DeviceRegistryService::touchMobileClient()
{
    co_return;
}

QCoro::Task<QList<RegisteredDevice>> DeviceRegistryService::listDevices()
{
    QList<DocumentSnapshot> documents;
    // When signed out the list stays empty, and the merge still adds the agents paired on this PC.
    if (m_deps.account->signedIn())
        documents = co_await m_deps.documents->list(devicesCollection(m_deps.account->uid()));
    co_return co_await mergeDeviceRegistry(std::move(documents));
}

QCoro::Task<QList<RegisteredDevice>> DeviceRegistryService::mergeDeviceRegistry(QList<DocumentSnapshot> documents)
{
    // Taken once, so all rows are built against the same moment.
    const QDateTime now = m_deps.clock->now();
    QMap<QString, RegisteredDevice> byId;
    for (const DocumentSnapshot &document : documents)
        byId.insert(document.id, RegisteredDevice::fromFirestore(document.id, document.data, now));

    // The two reads serve different ends: the set tells which agents have a usable token, the key
    // list supplies the ids to go through. A registry row wins over a placeholder with the same
    // id.
    const QSet<QString> paired = co_await m_deps.identity->pairedAgentIds();
    const QStringList mapKeys = co_await m_deps.identity->tokenMapKeys();
    for (const QString &agentId : mapKeys) {
        if (paired.contains(agentId) && !byId.contains(agentId))
            byId.insert(agentId, RegisteredDevice::pairedPcPlaceholder(agentId, m_deps.env->relayUrl()));
    }

    // QMap yields its values in id order, and the stable sort keeps that order for rows equal in
    // both time and name.
    QList<RegisteredDevice> devices = byId.values();
    std::stable_sort(devices.begin(), devices.end(), [](const RegisteredDevice &a, const RegisteredDevice &b) {
        // A device without a last-seen time counts as 0 and so sorts behind those seen at any
        // later time.
        const qint64 aMs = a.lastSeenAt ? a.lastSeenAt->toMSecsSinceEpoch() : 0;
        const qint64 bMs = b.lastSeenAt ? b.lastSeenAt->toMSecsSinceEpoch() : 0;
        if (aMs != bMs)
            return aMs > bMs;
        return a.name < b.name;
    });
    co_return devices;
}

QCoro::Task<QList<RegisteredDevice>> DeviceRegistryService::listDevicesForDesktop()
{
    QList<RegisteredDevice> devices = co_await listDevices();
    const bool hasDesktop = std::any_of(
        devices.cbegin(), devices.cend(), [](const RegisteredDevice &device) { return device.isDesktopAgent(); });
    // Added after sorting, so the placeholder stays at the front whatever its name or time.
    if (!hasDesktop)
        devices.prepend(RegisteredDevice::thisPcPlaceholder());
    co_return devices;
}

QCoro::Task<bool> DeviceRegistryService::removeDevice(QString agentId)
{
    // When signed out there is no row to delete, and the removal covers local data alone.
    if (m_deps.account->signedIn()) {
        if (!usableRowId(agentId))
            co_return false;
        try {
            co_await m_deps.documents->remove(devicesCollection(m_deps.account->uid()) + QLatin1Char('/') + agentId);
        } catch (const std::exception &error) {
            // The row is still listed everywhere: keep the token and the pairing with it.
            qCWarning(lcRegistry) << "deleting the registry row failed, nothing else changed:" << error.what();
            co_return false;
        }
    }
    const QString active = (co_await m_deps.identity->activeAgentId()).value_or(QString());
    co_await m_deps.identity->forgetAgentToken(agentId);
    // With no active agent, active is an empty string; the isEmpty test keeps an empty agentId
    // from matching it and changing the pairing.
    if (agentId.isEmpty() || agentId != active)
        co_return true;
    // Read after the token was dropped, so the removed agent cannot be picked again. If the map
    // held a, b, c and a was removed, b is the one to switch to.
    const QStringList remaining = co_await m_deps.identity->tokenMapKeys();
    if (remaining.isEmpty())
        co_await m_deps.identity->clearPairing();
    else
        co_await m_deps.identity->switchToDevice(remaining.first());
    co_return true;
}

QCoro::Task<> DeviceRegistryService::signOutUser()
{
    // The timer stops first so that no new beat sets the row online again after the offline write.
    // That write skips itself without a signed-in account, hence signOut comes last.
    stopPresenceHeartbeat();
    co_await markCurrentDeviceOffline();
    co_await m_deps.account->signOut();
}

} // namespace velstrom
