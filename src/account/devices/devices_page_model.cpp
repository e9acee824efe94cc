/*
 * Feeds the devices page: it holds the device list, the access requests and the pairing code, and
 * exposes them to QML as properties with notify signals. Being shown is what drives it: opening
 * starts the countdown timer and a load, closing stops the timer, and a load that finishes after
 * closing is dropped. The longer steps are coroutines, which the view starts through small void
 * methods that pass the task to runDetached. State changes are followed by a signal, because the
 * view reads derived values anew only then. setInstance has to run before QML first asks create
 * for the singleton.
 */
#include "account/devices/devices_page_model.h"

#include "account/agent_credentials_service.h"
#include "account/device_registry_service.h"
#include "account/devices/pairing_code_view.h"
#include "account/mobile_prefs.h"
#include "core/l10n/velstrom_strings.h"
#include "ui/velstrom_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QPointer>

#include <stdexcept>

namespace velstrom {

namespace {

Q_LOGGING_CATEGORY(lcDevices, "velstrom.account.devices", QtWarningMsg)

QPointer<DevicesPageModel> s_instance;

QString text(const QString &key, const StringParams &params = {})
{
    return VelstromStrings::current().tr(key, params);
}

} // namespace

// The timer is only set up here and not started. setShown starts it, so a model that no view shows
// does not count down.
DevicesPageModel::DevicesPageModel(Deps deps, Options options, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
    m_countdown.setInterval(options.countdownInterval);
    connect(&m_countdown, &QTimer::timeout, this, &DevicesPageModel::tick);
}

DevicesPageModel::DevicesPageModel(Deps deps, QObject *parent)
    : DevicesPageModel(deps, Options {}, parent)
{
}

DevicesPageModel::~DevicesPageModel() = default;

// The pointer is a QPointer, so it turns null by itself when the model is destroyed; storing it
// here takes no ownership.
void DevicesPageModel::setInstance(DevicesPageModel *instance)
{
    s_instance = instance;
}

DevicesPageModel *DevicesPageModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "DevicesPageModel::create", "the composition root makes the model before QML loads");
    // A QML engine otherwise treats a singleton from create as its own and may delete it, while
    // this model belongs to the C++ side.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString DevicesPageModel::formatTimer(int seconds)
{
    return PairingCodeView::formatTimer(seconds);
}

void DevicesPageModel::setShown(bool shown)
{
    // A repeated value must end here, since going on would start a second load and restart the
    // countdown.
    if (shown == m_shown)
        return;
    // Set before reload(), because load() drops its results when m_shown is false at its end.
    m_shown = shown;
    Q_EMIT shownChanged();
    if (shown) {
        m_countdown.start();
        reload();
    } else {
        m_countdown.stop();
    }
}

void DevicesPageModel::viewShown(bool shown)
{
    // When a page is rebuilt, the new view may count in first: 1 becomes 2, then the old view
    // leaves and 1 remains, so the page stays shown and nothing reloads. The lower bound of 0
    // keeps an unmatched leave from swallowing the next arrival.
    m_views = std::max(0, m_views + (shown ? 1 : -1));
    setShown(m_views > 0);
}

QVariantList DevicesPageModel::devices() const
{
    QVariantList rows;
    rows.reserve(m_devices.size());
    for (const RegisteredDevice &device : m_devices) {
        QVariantMap row = device.toVariantMap();
        const bool mobile = device.isMobile();
        // Only a phone can be the main one. A stored id that matches no phone in the list marks no
        // row at all.
        const bool isMain = mobile && m_mainPhoneId && device.agentId == *m_mainPhoneId;
        row.insert(QStringLiteral("isMain"), isMain);
        row.insert(QStringLiteral("subtitle"),
            mobile ? device.osDisplayName() + QStringLiteral(" · ") + text(QStringLiteral("mobile"))
                   : text(QStringLiteral("platform_desktop")));
        row.insert(
            QStringLiteral("statusText"), text(device.online ? QStringLiteral("online") : QStringLiteral("offline")));
        row.insert(QStringLiteral("canSetMain"), mobile && !isMain);
        // removeDevice refuses the same id, so the row of this PC offers no removal.
        row.insert(QStringLiteral("canRemove"), device.agentId != RegisteredDevice::thisPcId);
        rows.append(row);
    }
    return rows;
}

// The raw JSON is kept in m_accessRequests and turned into rows on each read, so texts are built
// at that moment.
QVariantList DevicesPageModel::accessRequests() const
{
    QVariantList rows;
    rows.reserve(m_accessRequests.size());
    for (const QJsonObject &request : m_accessRequests)
        rows.append(AccessRequestRow::fromJson(request).toVariantMap());
    return rows;
}

// This getter and the ones after it wrap the current code in a new PairingCodeView on each call.
// They keep no copy that could go stale, and pairingCodeChanged announces them together.
QString DevicesPageModel::displayedCode() const
{
    return PairingCodeView(m_pairingCode).displayedCode();
}

bool DevicesPageModel::codeExpired() const
{
    return PairingCodeView(m_pairingCode).expired();
}

bool DevicesPageModel::copyEnabled() const
{
    return PairingCodeView(m_pairingCode).copyEnabled();
}

QString DevicesPageModel::statusText() const
{
    return PairingCodeView(m_pairingCode).statusText();
}

QString DevicesPageModel::pcIdText() const
{
    return PairingCodeView(m_pairingCode).pcIdText();
}

QCoro::Task<> DevicesPageModel::load()
{
    // The model can be destroyed while this coroutine is suspended, so self is checked before
    // members are touched after the awaits.
    QPointer<DevicesPageModel> self(this);
    setLoading(true);
    // Started together; each is awaited below so none outlives this step.
    auto devicesTask = m_deps.registry->listDevicesForDesktop();
    auto codeTask = m_deps.pairing->fetch();
    auto requestsTask = m_deps.credentials->listAccessRequests();
    std::optional<QString> mainPhoneId;
    bool failed = false;
    // The preference is read at once without a coroutine, but its failure counts like that of the
    // other three sources.
    try {
        mainPhoneId = m_deps.prefs->desktopMainPhoneId();
    } catch (const std::exception &error) {
        qCDebug(lcDevices) << "main phone preference unreadable:" << error.what();
        failed = true;
    }
    QList<RegisteredDevice> devices;
    std::optional<DesktopPairingCode> code;
    QList<QJsonObject> requests;
    // The three tasks are already running, so awaiting them in turn costs no extra time. Each
    // await has its own try block, so one failure does not keep the later tasks from being
    // awaited.
    try {
        devices = co_await std::move(devicesTask);
    } catch (const std::exception &error) {
        qCDebug(lcDevices) << "device list failed:" << error.what();
        failed = true;
    }
    try {
        code = co_await std::move(codeTask);
    } catch (const std::exception &error) {
        qCDebug(lcDevices) << "pairing code failed:" << error.what();
        failed = true;
    }
    try {
        requests = co_await std::move(requestsTask);
    } catch (const std::exception &error) {
        qCDebug(lcDevices) << "access requests failed:" << error.what();
        failed = true;
    }
    if (!self || !m_shown)
        co_return;
    // All four sources have to succeed before anything is replaced. If only the access requests
    // fail, the new device list is dropped as well and the page keeps its earlier, matching set.
    if (!failed) {
        m_devices = std::move(devices);
        m_mainPhoneId = std::move(mainPhoneId);
        m_accessRequests = std::move(requests);
        Q_EMIT devicesChanged();
        Q_EMIT accessRequestsChanged();
        // A refresh that runs now owns the card until it ends.
        if (!m_refreshingCode)
            setPairingCode(std::move(code));
    }
    // Runs after a failed load too, so the page does not stay in its loading state.
    setLoading(false);
}

QCoro::Task<> DevicesPageModel::refreshCode()
{
    if (m_refreshingCode)
        co_return;
    QPointer<DevicesPageModel> self(this);
    setRefreshingCode(true);
    // Kept as a copy because the placeholder is about to replace m_pairingCode; each failing path
    // below puts it back.
    const std::optional<DesktopPairingCode> previous = m_pairingCode;
    DesktopPairingCode placeholder;
    placeholder.code = PairingCodeView::placeholderCode;
    placeholder.expiresIn = PairingCodeView::placeholderExpiresIn;
    // Carrying the agent id over keeps the PC ID line in place while the dots are shown.
    placeholder.agentId = previous ? previous->agentId : std::nullopt;
    setPairingCode(placeholder);
    std::optional<DesktopPairingCode> fresh;
    try {
        fresh = co_await m_deps.pairing->fetch(true);
    } catch (...) {
        // The old code and the flag are restored before the exception travels on. Otherwise the
        // dots would stay on the card, and the flag would turn away later refreshes.
        if (self) {
            setPairingCode(previous);
            setRefreshingCode(false);
        }
        throw;
    }
    if (!self)
        co_return;
    // An answer with no record or with an empty code counts as a failure, although nothing was
    // thrown.
    const bool ok = fresh && !fresh->code.isEmpty();
    if (!m_shown) {
        // The page went away: no toast, and the placeholder must not outlive the refresh.
        setPairingCode(ok ? fresh : previous);
        setRefreshingCode(false);
        co_return;
    }
    if (ok) {
        setPairingCode(fresh);
        if (m_deps.toasts)
            m_deps.toasts->success(text(QStringLiteral("new_pairing_code_ready")));
    } else {
        setPairingCode(previous);
        if (m_deps.toasts)
            m_deps.toasts->userError(QStringLiteral("Could not refresh code — is the agent running?"));
    }
    // Cleared after the final code is set, because load() leaves the card alone only while this
    // flag is on.
    setRefreshingCode(false);
}

bool DevicesPageModel::copyCode()
{
    // copyable() is false without a code, so m_pairingCode can be dereferenced below. The
    // clipboard gets the plain code, not the spaced one on the card.
    if (!PairingCodeView(m_pairingCode).copyable())
        return false;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_pairingCode->code);
    if (m_deps.toasts)
        m_deps.toasts->success(text(QStringLiteral("code_copied")));
    return true;
}

QVariantMap DevicesPageModel::removeConfirmation(const QString &agentId) const
{
    // An id that is no longer in the list gives an empty map, so there is no text to ask with.
    const std::optional<RegisteredDevice> device = deviceById(agentId);
    if (!device)
        return {};
    return {
        {QStringLiteral("title"),
            text(QStringLiteral("remove_name_confirm"), StringParams {{QStringLiteral("name"), device->name}})},
        {QStringLiteral("message"),
            device->isMobile() ? QStringLiteral("This phone will lose access to this PC until it pairs again.")
                               : QStringLiteral("This PC will be removed from your account on all devices.")},
    };
}

// The id is taken by value because the coroutine can outlive the string its caller passed in.
QCoro::Task<> DevicesPageModel::removeDevice(QString agentId)
{
    if (!m_shown || agentId == RegisteredDevice::thisPcId)
        co_return;
    // A copy of the row, since the name and the device kind are still needed after the row has
    // left m_devices.
    const std::optional<RegisteredDevice> device = deviceById(agentId);
    if (!device)
        co_return;
    QPointer<DevicesPageModel> self(this);
    // The whole list is saved instead of the one row, so a failure puts the row back at its old
    // position.
    const QList<RegisteredDevice> before = m_devices;
    m_devices.removeIf([&agentId](const RegisteredDevice &row) { return row.agentId == agentId; });
    Q_EMIT devicesChanged();
    try {
        // A false result is turned into an exception, so that it shares the rollback and the toast
        // with failures that throw.
        const bool rowDeleted = co_await m_deps.registry->removeDevice(agentId);
        if (!rowDeleted)
            throw std::runtime_error("the registry row could not be deleted");
        // Phones hold no device secret of their own.
        if (!device->isMobile())
            co_await m_deps.credentials->removeForAgent(agentId);
    } catch (const std::exception &error) {
        qCDebug(lcDevices) << "removal failed:" << error.what();
        if (!self || !m_shown)
            co_return;
        m_devices = before;
        Q_EMIT devicesChanged();
        if (m_deps.toasts)
            m_deps.toasts->userError(QStringLiteral("Could not remove device"));
        co_return;
    }
    if (!self || !m_shown)
        co_return;
    if (m_deps.toasts)
        m_deps.toasts->success(
            text(QStringLiteral("device_removed"), StringParams {{QStringLiteral("name"), device->name}}));
}

void DevicesPageModel::setMainPhone(const QString &agentId)
{
    const std::optional<RegisteredDevice> device = deviceById(agentId);
    if (!device || !device->isMobile())
        return;
    // The choice is saved even when the page is hidden. In that case the member is left alone, and
    // the next load reads the preference.
    m_deps.prefs->setDesktopMainPhoneId(agentId);
    if (!m_shown)
        return;
    m_mainPhoneId = agentId;
    // Both the isMain flags in the rows and the mainPhoneId property are announced by this signal.
    Q_EMIT devicesChanged();
    if (m_deps.toasts)
        m_deps.toasts->info(text(QStringLiteral("phone_main_switched"),
            StringParams {{QStringLiteral("name"), device->name}, {QStringLiteral("os"), device->osDisplayName()}}));
}

QCoro::Task<> DevicesPageModel::resolveAccessRequest(QString requestId, bool approve)
{
    QPointer<DevicesPageModel> self(this);
    const bool ok = co_await m_deps.credentials->resolveAccessRequest(approve, requestId);
    if (!self || !m_shown)
        co_return;
    if (!ok) {
        if (m_deps.toasts)
            m_deps.toasts->userError(QStringLiteral("Could not update access request"));
        co_return;
    }
    if (m_deps.toasts)
        m_deps.toasts->success(approve ? QStringLiteral("Access approved") : QStringLiteral("Access denied"));
    // The lists are read again instead of being edited here, so the page shows what the services
    // report after the answer.
    co_await load();
}

void DevicesPageModel::reload()
{
    runDetached(load());
}

void DevicesPageModel::requestCodeRefresh()
{
    runDetached(refreshCode());
}

void DevicesPageModel::confirmRemove(const QString &agentId)
{
    runDetached(removeDevice(agentId));
}

void DevicesPageModel::answerAccessRequest(const QString &requestId, bool approve)
{
    runDetached(resolveAccessRequest(requestId, approve));
}

void DevicesPageModel::tick()
{
    if (!m_shown || !m_pairingCode || m_pairingCode->expiresIn <= 0)
        return;
    // The change is made on a copy: 600 becomes 599, and setPairingCode sees a difference and
    // signals it. Editing m_pairingCode in place would leave nothing to compare. At 0 the guard
    // above ends the counting.
    DesktopPairingCode next = *m_pairingCode;
    next.expiresIn -= 1;
    setPairingCode(next);
}

void DevicesPageModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

// Equal codes are not announced, so a load that brings the same record leaves the card untouched.
void DevicesPageModel::setPairingCode(std::optional<DesktopPairingCode> code)
{
    if (code == m_pairingCode)
        return;
    m_pairingCode = std::move(code);
    Q_EMIT pairingCodeChanged();
}

void DevicesPageModel::setRefreshingCode(bool refreshing)
{
    if (refreshing == m_refreshingCode)
        return;
    m_refreshingCode = refreshing;
    Q_EMIT refreshingCodeChanged();
}

// Returns a copy of the first match, which stays valid when m_devices changes later.
std::optional<RegisteredDevice> DevicesPageModel::deviceById(const QString &agentId) const
{
    for (const RegisteredDevice &device : m_devices) {
        if (device.agentId == agentId)
            return device;
    }
    return std::nullopt;
}

void DevicesPageModel::runDetached(QCoro::Task<> task)
{
    // The lambda captures nothing and takes the task as a parameter, so the task lives in the
    // coroutine frame. A capture would be lost once this function returns, because it belongs to
    // the lambda object.
    auto guarded = [](QCoro::Task<> inner) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (const std::exception &error) {
            qCDebug(lcDevices) << "page step failed:" << error.what();
        }
    };
    QCoro::connect(guarded(std::move(task)), this, [] {});
}

} // namespace velstrom
