/*
 * Runs the send side of the transfers page: it loads the devices and friends to choose from, keeps
 * a QR session, and sends files in sequence to the chosen target. open starts the watches and
 * loads, and close drops the watches and makes running work stop at its next check. The request
 * methods launch coroutines that share m_open, m_sending and m_session, so these re-check the
 * state after waiting. Each sent file gets a row in the recent list, and a batch that runs to its
 * end with a success closes with one toast.
 */
#include "desktop/transfers/transfers_page_model.h"

#include "account/device_registry_service.h"
#include "core/l10n/velstrom_strings.h"
#include "social/friends_service.h"
#include "transfer/mobile_upload_picker.h"
#include "transfer/peer_desktop_transfer_service.h"
#include "transfer/transfer_progress.h"
#include "transfer/transfer_session_service.h"
#include "ui/velstrom_toast.h"

#include <QJSEngine>
#include <QPointer>

#include <algorithm>

namespace velstrom {

namespace {
TransfersPageModel *s_instance = nullptr;

QString text(const QString &key, const StringParams &params = {})
{
    return VelstromStrings::current().tr(key, params);
}

QStringList namesOf(const QList<RegisteredDevice> &devices)
{
    QStringList names;
    for (const RegisteredDevice &device : devices)
        names.append(device.name);
    return names;
}

// The values setTarget accepts; others are ignored.
const QStringList targets {
    QStringLiteral("mobile"), QStringLiteral("pc"), QStringLiteral("friend"), QStringLiteral("qr")};
} // namespace

TransfersPageModel::TransfersPageModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_recent(m_deps.clock)
{
}

TransfersPageModel::~TransfersPageModel()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void TransfersPageModel::setInstance(TransfersPageModel *instance)
{
    s_instance = instance;
}

TransfersPageModel *TransfersPageModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(
        s_instance, "TransfersPageModel::create", "the composition root makes the page's model before QML loads");
    // Keeps the QML engine from deleting a model that C++ code owns.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void TransfersPageModel::setTab(const QString &tab)
{
    if (tab == m_tab || (tab != QLatin1String("send") && tab != QLatin1String("received")))
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

void TransfersPageModel::setTarget(const QString &target)
{
    if (!targets.contains(target))
        return;
    if (target != m_target) {
        m_target = target;
        Q_EMIT targetChanged();
    }
    // Choosing the QR target again also retries a session that could not be made.
    if (m_target == QLatin1String("qr") && !m_frozen)
        runDetached(ensureSession());
}

QStringList TransfersPageModel::phoneNames() const
{
    return namesOf(m_phones);
}

QStringList TransfersPageModel::pcNames() const
{
    return namesOf(m_pcs);
}

QStringList TransfersPageModel::friendNames() const
{
    QStringList names;
    for (const FriendEntry &entry : m_friends)
        names.append(entry.displayName);
    return names;
}

// The pick is stored as a uid, not a position, so it survives a reordered list: with b picked, [a,
// b] gives 1 and [c, a, b] gives 2. If the picked friend leaves the list, the first one counts as
// picked.
int TransfersPageModel::friendIndex() const
{
    if (m_friends.isEmpty())
        return -1;
    for (int i = 0; i < m_friends.size(); ++i) {
        if (m_friends.at(i).uid == m_pickedFriendUid)
            return i;
    }
    return 0;
}

void TransfersPageModel::selectPhone(int index)
{
    if (index < 0 || index >= m_phones.size() || index == m_phoneIndex)
        return;
    m_phoneIndex = index;
    Q_EMIT devicesChanged();
}

void TransfersPageModel::selectPc(int index)
{
    if (index < 0 || index >= m_pcs.size() || index == m_pcIndex)
        return;
    m_pcIndex = index;
    Q_EMIT devicesChanged();
}

void TransfersPageModel::selectFriend(int index)
{
    if (index < 0 || index >= m_friends.size())
        return;
    m_pickedFriendUid = m_friends.at(index).uid;
    Q_EMIT friendsChanged();
}

void TransfersPageModel::open()
{
    // A repeated open must not drop the session and watches of the current visit.
    if (m_open || m_frozen)
        return;
    m_open = true;
    // A visit starts afresh, as the page does.
    if (!m_sending) {
        m_recent.clear();
        m_lastRouteLabel.clear();
        Q_EMIT lastRouteLabelChanged();
    }
    // ensureSession does nothing while m_session is set, so clearing it here gives each visit a
    // new code.
    m_sessionWatch.reset();
    m_session.reset();
    Q_EMIT qrChanged();
    m_friendsWatch = m_deps.friends->watchFriends();
    // Connected before start, so that no list sent from the start on is missed.
    connect(m_friendsWatch.get(), &FriendListWatch::changed, this, [this](const QList<FriendEntry> &entries) {
        m_friends = entries;
        Q_EMIT friendsChanged();
    });
    m_friendsWatch->start();
    runDetached(loadDevices());
    if (m_target == QLatin1String("qr"))
        runDetached(ensureSession());
}

void TransfersPageModel::close()
{
    if (m_frozen)
        return;
    // A running sendFiles sees this flag after its current file and leaves the rest unsent.
    // m_session stays set until the next open.
    m_open = false;
    m_friendsWatch.reset();
    m_sessionWatch.reset();
}

void TransfersPageModel::refresh()
{
    runDetached(loadDevices());
}

QCoro::Task<> TransfersPageModel::loadDevices()
{
    QPointer<TransfersPageModel> guard(this);
    QList<RegisteredDevice> phones;
    try {
        // If this throws, phones stays empty and the PCs are still loaded.
        const QList<RegisteredDevice> all = co_await m_deps.registry->listDevicesForDesktop();
        std::copy_if(all.begin(), all.end(), std::back_inserter(phones),
            [](const RegisteredDevice &device) { return device.isMobile(); });
    } catch (const std::exception &) {
        // No registry: no phones to pick; a send still goes to the agent.
    }
    // The guard comes first: once the model is destroyed, even m_open may not be read.
    if (!guard || !m_open)
        co_return;
    const QList<RegisteredDevice> pcs = co_await m_deps.peers->listSendablePcs();
    if (!guard || !m_open)
        co_return;
    // Both lists are stored together after the last wait, and each selection returns to the first
    // entry, or to -1 when the list is empty.
    m_phones = phones;
    m_phoneIndex = m_phones.isEmpty() ? -1 : 0;
    m_pcs = pcs;
    m_pcIndex = m_pcs.isEmpty() ? -1 : 0;
    Q_EMIT devicesChanged();
}

QCoro::Task<> TransfersPageModel::ensureSession()
{
    // setTarget, open and pickAndSend can all get here during one creation; m_creatingSession
    // keeps them from making a second session.
    if (m_session || m_creatingSession || !m_open)
        co_return;
    QPointer<TransfersPageModel> guard(this);
    m_creatingSession = true;
    const std::optional<TransferSession> session = co_await m_deps.sessions->create();
    if (!guard)
        co_return;
    // Reset before the m_open check, or closing the page during creation would block every later
    // session.
    m_creatingSession = false;
    // After a failure m_session stays empty, which is what lets a later call try again.
    if (!m_open || !session)
        co_return;
    m_session = session;
    watchSession();
    Q_EMIT qrChanged();
}

void TransfersPageModel::watchSession()
{
    // Needs m_session to be set. The assignment also drops an earlier watch, and its connection
    // with it.
    m_sessionWatch = m_deps.sessions->watch(m_session->code);
    connect(m_sessionWatch.get(), &TransferSessionWatch::changed, this, [this] {
        // A session that went missing keeps showing its code; only the joiner changes.
        const std::optional<TransferSession> seen = m_sessionWatch->session();
        // Only a real change of the session on display passes, so an identical update sends no
        // signal.
        if (!seen || !m_session || seen->code != m_session->code || *seen == *m_session)
            return;
        m_session = seen;
        Q_EMIT qrChanged();
    });
    m_sessionWatch->start();
}

SendTarget TransfersPageModel::currentTarget() const
{
    SendTarget target;
    if (m_target == QLatin1String("pc")) {
        target.kind = SendTarget::Kind::Pc;
        // Without a selection the target carries just its kind; the index is checked because -1
        // means an empty list.
        if (m_pcIndex >= 0)
            target.pc = m_pcs.at(m_pcIndex);
    } else if (m_target == QLatin1String("friend")) {
        target.kind = SendTarget::Kind::Friend;
        if (const int index = friendIndex(); index >= 0)
            target.friendUid = m_friends.at(index).uid;
    } else if (m_target == QLatin1String("qr")) {
        target.kind = SendTarget::Kind::Qr;
        target.sessionCode = qrCode();
    } else {
        target.phoneName = m_phoneIndex >= 0 ? m_phones.at(m_phoneIndex).name : QString();
    }
    return target;
}

QCoro::Task<> TransfersPageModel::pickAndSend()
{
    if (m_sending)
        co_return;
    QPointer<TransfersPageModel> guard(this);
    if (m_target == QLatin1String("qr")) {
        // The session is requested before the file dialog, so its code can be shown while the user
        // picks.
        co_await ensureSession();
        if (!guard)
            co_return;
    }
    const QList<PickedUpload> files = co_await m_deps.picker->pick(true);
    if (!guard || files.isEmpty())
        co_return;
    co_await sendFiles(files);
}

QCoro::Task<> TransfersPageModel::sendFiles(QList<PickedUpload> files)
{
    // Checked again here because another send may have started, or the page closed, while the
    // dialog was open.
    if (m_sending || files.isEmpty() || !m_open)
        co_return;
    QPointer<TransfersPageModel> guard(this);
    // Set before the first wait, so a second call returns instead of running alongside this one.
    setSending(true);
    int successes = 0;
    QString via;
    for (const PickedUpload &file : files) {
        // Read anew for each file: a target changed during a batch applies from the next file on.
        const SendTarget target = currentTarget();
        // Lives for one pass of the loop, so finish must detach the row before the pass ends.
        TransferProgress progress;
        const int row = m_recent.begin(file.name, file.size, &progress);
        const SendOutcome outcome = co_await m_deps.sender->sendOne(file, target, &progress);
        if (!guard)
            co_return;
        // row holds the id from begin, not a list position.
        m_recent.finish(row, outcome.ok);
        // The page was closed during this send: the remaining files are skipped and no toast is
        // shown, even if this file went through.
        if (!m_open) {
            setSending(false);
            co_return;
        }
        // Shown whatever outcome.ok says, so a successful send can bring a message too.
        if (!outcome.errorToast.isEmpty())
            m_deps.toasts->userError(outcome.errorToast);
        if (!outcome.ok)
            continue;
        // The route of this send; a phone send names none (it never goes by LAN or relay).
        const QString label = target.kind == SendTarget::Kind::Mobile || outcome.routeLabelKey.isEmpty()
            ? QString()
            : text(outcome.routeLabelKey);
        if (!label.isEmpty() && label != m_lastRouteLabel) {
            m_lastRouteLabel = label;
            Q_EMIT lastRouteLabelChanged();
        }
        // The toast names the route of the first success only. If file 1 fails, file 2 goes by
        // route A and file 3 by route B, it reports 2 files via A, while lastRouteLabel ends as B.
        if (++successes == 1)
            via = label;
    }
    setSending(false);
    if (successes == 0)
        co_return;
    // The leading space belongs to the inserted text, so that nothing is left over when no route
    // is named.
    const QString viaText = via.isEmpty() ? QString() : QStringLiteral(" via ") + via;
    if (successes == 1) {
        m_deps.toasts->success(text(QStringLiteral("file_sent_via"), {{QStringLiteral("via"), viaText}}));
    } else {
        m_deps.toasts->success(text(QStringLiteral("files_sent_via"),
            {{QStringLiteral("count"), QString::number(successes)}, {QStringLiteral("via"), viaText}}));
    }
}

void TransfersPageModel::requestPickAndSend()
{
    runDetached(pickAndSend());
}

void TransfersPageModel::requestSendDropped(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        // Dropped web links have no local path and are skipped.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    const QList<PickedUpload> files = MobileUploadPicker::fromPaths(paths);
    if (files.isEmpty() || m_sending)
        return;
    QPointer<TransfersPageModel> guard(this);
    if (m_target == QLatin1String("qr") && !m_session) {
        // The session comes first, as with the file dialog.
        runDetached([](QPointer<TransfersPageModel> self, QList<PickedUpload> picked) -> QCoro::Task<> {
            // The page and files come in as parameters, which the coroutine keeps; captures would
            // die with the temporary lambda.
            co_await self->ensureSession();
            // self turns null if the page is destroyed during the wait.
            if (self)
                co_await self->sendFiles(picked);
        }(guard, files));
        return;
    }
    runDetached(sendFiles(files));
}

void TransfersPageModel::showForTour(QList<RegisteredDevice> phones, QList<RegisteredDevice> pcs,
    QList<FriendEntry> friends, std::optional<TransferSession> session)
{
    // Must come before m_frozen is set, since close ignores a frozen page. It also drops the live
    // watches, which could overwrite the seeded data.
    close();
    m_frozen = true;
    m_open = true;
    m_phones = std::move(phones);
    m_phoneIndex = m_phones.isEmpty() ? -1 : 0;
    m_pcs = std::move(pcs);
    m_pcIndex = m_pcs.isEmpty() ? -1 : 0;
    m_friends = std::move(friends);
    m_session = std::move(session);
    Q_EMIT devicesChanged();
    Q_EMIT friendsChanged();
    Q_EMIT qrChanged();
}

void TransfersPageModel::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

void TransfersPageModel::runDetached(QCoro::Task<> task)
{
    // Nothing to do on completion: the tasks publish their results through members and signals.
    QCoro::connect(std::move(task), this, [] {});
}

} // namespace velstrom
