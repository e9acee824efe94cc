/*
 * Keeps the state behind the phone link page: the main phone, the open panel and the timer that
 * polls for it. openPanel() starts the first load and the timer, pollTick() repeats the load, and
 * stopPolling() ends it on the way back to the hub or off the page. History answers go from
 * loadNotifications() through applyHistory() into the notification rows, and rebuildChats() then
 * filters the same entries into the chat rows. SMS, calls and photos are passed on to panel models
 * that may be null. The loads are coroutines that hold a QPointer to the model, as it may be
 * destroyed while they wait.
 */
#include "phonelink/phone_link_model.h"

#include "account/mobile_prefs.h"
#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "core/clock.h"
#include "core/l10n/velstrom_strings.h"
#include "phonelink/phone_device_source.h"
#include "ui/velstrom_toast.h"

#include <QCryptographicHash>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace velstrom {

namespace {

PhoneLinkModel *s_instance = nullptr;

QString text(const QString &key, const StringParams &params = {})
{
    return VelstromStrings::current().tr(key, params);
}

// Notifications carry no id: the fields that tell them apart make one.
QString keyOf(const QJsonObject &entry)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The separator after each field keeps neighbours apart: without it, title "ab" with body "c"
    // would hash like title "a" with body "bc". Entries equal in all these fields share one key.
    for (const char *field : {"ts", "package", "app", "title", "body", "conversation", "sender"}) {
        hash.addData(PhoneLinkRules::textOf(entry.value(QLatin1String(field))).toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

} // namespace

PhoneLinkModel::PhoneLinkModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
    , m_notificationRows({"key", "app", "time", "title", "body"})
    , m_chatRows({"key", "app", "time", "headline", "sender", "body", "badge", "colour"})
    , m_screen(deps.api, deps.toasts, PhoneLiveFrameModel::screenSettings())
    , m_camera(deps.api, deps.toasts, PhoneLiveFrameModel::cameraSettings())
{
    connect(&m_poll, &QTimer::timeout, this, &PhoneLinkModel::pollTick);
    // The panels follow the page: nothing of theirs shows before it does.
    for (PhonePanelModel *panel : std::initializer_list<PhonePanelModel *> {m_deps.sms, m_deps.calls, m_deps.photos}) {
        if (panel)
            panel->setShown(false);
    }
}

PhoneLinkModel::~PhoneLinkModel()
{
    // Clears the pointer only if it still means this object, so an instance set later is left in
    // place.
    if (s_instance == this)
        s_instance = nullptr;
}

void PhoneLinkModel::setInstance(PhoneLinkModel *instance)
{
    s_instance = instance;
}

PhoneLinkModel *PhoneLinkModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "PhoneLinkModel::create", "the composition root makes the page's model before QML loads");
    // The QML engine would otherwise own the returned singleton and delete it, though C++ code
    // made it.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

std::optional<RegisteredDevice> PhoneLinkModel::mainPhone() const
{
    for (const RegisteredDevice &phone : m_phones) {
        if (phone.agentId == m_mainId)
            return phone;
    }
    return std::nullopt;
}

QVariantMap PhoneLinkModel::deviceRow(const RegisteredDevice &device) const
{
    QVariantMap row = device.toVariantMap();
    row.insert(QStringLiteral("isMain"), device.agentId == m_mainId);
    row.insert(QStringLiteral("icon"), device.deviceIcon());
    row.insert(QStringLiteral("os"), device.osDisplayName());
    return row;
}

QVariantList PhoneLinkModel::phoneRows() const
{
    QVariantList rows;
    for (const RegisteredDevice &phone : m_phones)
        rows.append(deviceRow(phone));
    return rows;
}

QVariantMap PhoneLinkModel::mainPhoneRow() const
{
    const std::optional<RegisteredDevice> main = mainPhone();
    return main ? deviceRow(*main) : QVariantMap();
}

bool PhoneLinkModel::mainIsAndroid() const
{
    const std::optional<RegisteredDevice> main = mainPhone();
    return main && main->isAndroidMobile();
}

QString PhoneLinkModel::limitNote() const
{
    // The result is a string key, not the text itself. It is empty when there is no main phone or
    // when the main phone is an Android one.
    const std::optional<RegisteredDevice> main = mainPhone();
    if (!main || main->isAndroidMobile())
        return QString();
    return main->isIpad() ? QStringLiteral("phone_ipad_limited") : QStringLiteral("phone_ios_limited");
}

QCoro::Task<> PhoneLinkModel::loadPhones()
{
    // Taken before the wait; after it, no member may be touched until `self` has been checked.
    QPointer<PhoneLinkModel> self(this);
    if (!m_loadingPhones) {
        m_loadingPhones = true;
        Q_EMIT phonesChanged();
    }
    QList<RegisteredDevice> phones;
    try {
        const QList<RegisteredDevice> devices = co_await m_deps.devices->listDevicesForDesktop();
        for (const RegisteredDevice &device : devices) {
            if (device.isMobile())
                phones.append(device);
        }
    } catch (const std::exception &) {
        // An unreadable registry lists no phones.
    }
    if (!self)
        co_return;
    m_phones = phones;
    const std::optional<QString> stored = m_deps.prefs ? m_deps.prefs->desktopMainPhoneId() : std::nullopt;
    // The stored phone wins if it is still listed, otherwise the first one is taken. With phones
    // a, b and c, a stored b gives b and a stored x gives a. An empty list, which a failed read
    // also leaves, gives no main phone and does not overwrite the stored choice.
    m_mainId.clear();
    for (const RegisteredDevice &phone : m_phones) {
        if (stored && phone.agentId == *stored) {
            m_mainId = phone.agentId;
            break;
        }
    }
    if (m_mainId.isEmpty() && !m_phones.isEmpty())
        m_mainId = m_phones.first().agentId;
    // The fallback becomes the stored choice.
    if (!m_mainId.isEmpty() && m_deps.prefs)
        m_deps.prefs->setDesktopMainPhoneId(m_mainId);
    m_loadingPhones = false;
    Q_EMIT phonesChanged();
}

void PhoneLinkModel::chooseMain(const QString &agentId)
{
    if (agentId == m_mainId)
        return;
    std::optional<RegisteredDevice> chosen;
    for (const RegisteredDevice &phone : m_phones) {
        if (phone.agentId == agentId)
            chosen = phone;
    }
    // An id that is not in the list changes nothing and is not stored.
    if (!chosen)
        return;
    if (m_deps.prefs)
        m_deps.prefs->setDesktopMainPhoneId(agentId);
    m_mainId = agentId;
    Q_EMIT phonesChanged();
    // Panels other than the hub need an Android main phone, the same rule openPanel() applies, so
    // an open one is closed here.
    if (!chosen->isAndroidMobile() && m_panel != PhonePanel::hub) {
        stopPolling();
        setPanel(PhonePanel::hub);
    }
    if (m_deps.toasts) {
        m_deps.toasts->info(text(QStringLiteral("phone_main_switched"),
            {{QStringLiteral("name"), chosen->name}, {QStringLiteral("os"), chosen->osDisplayName()}}));
    }
}

void PhoneLinkModel::setPanel(PhonePanel panel)
{
    if (panel == m_panel)
        return;
    const PhonePanel before = m_panel;
    // Set before the live views are left and the signal is sent, so code that runs from there
    // reads the new panel.
    m_panel = panel;
    // A live view that is no longer shown switches its stream off.
    if (before == PhonePanel::screen)
        m_screen.leave();
    if (before == PhonePanel::camera)
        m_camera.leave();
    Q_EMIT panelChanged();
}

void PhoneLinkModel::stopPolling()
{
    const bool was = m_poll.isActive();
    // panelChanged also announces a change of the timer, as at the end of openPanel(); stopping an
    // idle timer sends nothing.
    m_poll.stop();
    if (was)
        Q_EMIT panelChanged();
}

int PhoneLinkModel::pollIntervalMs() const
{
    return m_poll.isActive() ? m_poll.interval() : 0;
}

bool PhoneLinkModel::open(const QString &panel)
{
    const std::optional<PhonePanel> wanted = PhoneLinkRules::panelFromName(panel);
    // An unknown name returns false without a toast.
    return wanted && openPanel(*wanted);
}

bool PhoneLinkModel::openPanel(PhonePanel panel)
{
    // Checked before anything is touched: a refused call leaves the open panel and its timer as
    // they were. Without a main phone the toast falls back to "iOS".
    if (panel != PhonePanel::hub && !mainIsAndroid()) {
        const std::optional<RegisteredDevice> main = mainPhone();
        if (m_deps.toasts) {
            m_deps.toasts->info(text(QStringLiteral("phone_ios_limited"),
                {{QStringLiteral("os"), main ? main->osDisplayName() : QStringLiteral("iOS")}}));
        }
        return false;
    }
    // Stops the old panel's timer first, so that a panel without an interval is not left with the
    // previous one's.
    m_poll.stop();
    setPanel(panel);
    const Timings &timings = m_deps.timings;
    // Stays empty for photos and for the panels under `default`, which therefore run without a
    // poll timer.
    std::optional<std::chrono::milliseconds> interval;
    switch (panel) {
    case PhonePanel::notifications:
        interval = timings.notifications;
        // Nothing waits for this task; its result arrives later through applyHistory().
        loadNotifications(false).then([] {});
        break;
    case PhonePanel::messages:
        interval = timings.messages;
        loadNotifications(true).then([] {});
        break;
    case PhonePanel::sms:
        interval = timings.sms;
        if (m_deps.sms) {
            // Entering the panel starts at the list of threads, even if a thread was open before.
            m_deps.sms->closeThread();
            m_deps.sms->requestLoad(false);
        }
        break;
    case PhonePanel::calls:
        interval = timings.calls;
        if (m_deps.calls)
            m_deps.calls->requestLoad(false);
        break;
    case PhonePanel::photos:
        if (m_deps.photos) {
            m_deps.photos->setPhotoTab(0);
            m_deps.photos->requestRefreshGallery();
        }
        break;
    default:
        break;
    }
    if (interval)
        m_poll.start(*interval);
    // setPanel() sends nothing when the same panel is opened again, and otherwise signals before
    // the timer starts. This second signal lets listeners read the final pollIntervalMs().
    Q_EMIT panelChanged();
    return true;
}

void PhoneLinkModel::pollTick()
{
    // Timer loads pass true to requestLoad(), while openPanel() and refresh() pass false. A tick
    // on any other panel does nothing.
    if (m_panel == PhonePanel::notifications)
        loadNotifications(false).then([] {});
    else if (m_panel == PhonePanel::messages)
        loadNotifications(true).then([] {});
    else if (m_panel == PhonePanel::sms && m_deps.sms)
        m_deps.sms->requestLoad(true);
    else if (m_panel == PhonePanel::calls && m_deps.calls)
        m_deps.calls->requestLoad(true);
}

void PhoneLinkModel::back()
{
    // From an open thread back to the threads; the poll timer keeps running.
    if (m_panel == PhonePanel::sms && m_deps.sms && m_deps.sms->threadOpen()) {
        m_deps.sms->closeThread();
        return;
    }
    stopPolling();
    setPanel(PhonePanel::hub);
}

void PhoneLinkModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    for (PhonePanelModel *panel : std::initializer_list<PhonePanelModel *> {m_deps.sms, m_deps.calls, m_deps.photos}) {
        if (panel)
            panel->setShown(shown);
    }
    if (shown) {
        loadPhones().then([] {});
        return;
    }
    // Leaving the page: no timer, no stream.
    stopPolling();
    // Both live views are left whichever panel is open, and setPanel() may then leave the open one
    // again, so leave() has to bear repeated calls.
    m_screen.leave();
    m_camera.leave();
    setPanel(PhonePanel::hub);
}

void PhoneLinkModel::refresh()
{
    // Loads the current panel's data again without touching the timer or the panel, so the poll
    // keeps its rhythm. On the hub it reads the list of phones.
    switch (m_panel) {
    case PhonePanel::hub:
        loadPhones().then([] {});
        break;
    case PhonePanel::notifications:
        loadNotifications(false).then([] {});
        break;
    case PhonePanel::messages:
        loadNotifications(true).then([] {});
        break;
    case PhonePanel::sms:
        if (m_deps.sms)
            m_deps.sms->requestLoad(false);
        break;
    case PhonePanel::calls:
        if (m_deps.calls)
            m_deps.calls->requestLoad(false);
        break;
    case PhonePanel::photos:
        // Tab 1 reloads the saved photos; any other tab refreshes the gallery.
        if (m_deps.photos && m_deps.photos->photoTab() == 1)
            m_deps.photos->requestLoadSaved();
        else if (m_deps.photos)
            m_deps.photos->requestRefreshGallery();
        break;
    default:
        break;
    }
}

QCoro::Task<> PhoneLinkModel::loadNotifications(bool chatsOnly)
{
    QPointer<PhoneLinkModel> self(this);
    std::optional<QList<QJsonObject>> entries;
    try {
        const QString path = chatsOnly ? AgentEndpoints::mirrorHistoryChats : AgentEndpoints::mirrorHistory;
        const HttpResponse response = co_await m_deps.api->getFirst(path, historyTimeout);
        const QJsonValue list = QJsonDocument::fromJson(response.body).object().value(QLatin1String("entries"));
        // `entries` stays unset unless the answer is a 200 with an array. That tells failure from
        // an empty history: a 200 with an empty array clears the rows, while a 500 or a body that
        // is not JSON leaves them alone. Elements that are not objects are skipped.
        if (response.status == 200 && list.isArray()) {
            QList<QJsonObject> maps;
            for (const QJsonValue &entry : list.toArray()) {
                if (entry.isObject())
                    maps.append(entry.toObject());
            }
            entries = maps;
        }
    } catch (const std::exception &) {
        // The last good list stays.
    }
    if (!self || !entries)
        co_return;
    applyHistory(*entries);
}

// Takes the answers of both history paths, finds what is new, then replaces the rows. The
// comparison has to come before m_seenKeys is extended, or no entry would count as new.
void PhoneLinkModel::applyHistory(QList<QJsonObject> entries)
{
    const qint64 now = m_deps.clock ? m_deps.clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
    QList<QVariantMap> rows;
    QStringList keys;
    for (const QJsonObject &entry : entries) {
        const QString key = keyOf(entry);
        // Grows in step with `entries`, so keys.at(i) below belongs to entries.at(i).
        keys.append(key);
        rows.append(
            QVariantMap {{QStringLiteral("key"), key}, {QStringLiteral("app"), PhoneLinkRules::notificationApp(entry)},
                {QStringLiteral("time"), PhoneLinkRules::relativeTimeOf(entry.value(QLatin1String("ts")), now)},
                {QStringLiteral("title"), PhoneLinkRules::textOf(entry.value(QLatin1String("title")))},
                {QStringLiteral("body"), PhoneLinkRules::textOf(entry.value(QLatin1String("body")))}});
    }
    // New notifications since the last answer go to the overlay's line.
    if (m_seenOnce) {
        // The first answer only fills m_seenKeys; otherwise the whole old history would be
        // announced at once. For example, a first answer with a and b is silent, and a second with
        // c, a and b announces c alone.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (m_seenKeys.contains(keys.at(i)))
                continue;
            const QJsonObject &entry = entries.at(i);
            QString line = PhoneLinkRules::textOf(entry.value(QLatin1String("title")));
            const QString body = PhoneLinkRules::textOf(entry.value(QLatin1String("body")));
            // Title "Mail" with body "Hello" gives both joined by a dash; an empty title gives
            // "Hello" alone, and an empty body leaves the title.
            if (!body.isEmpty())
                line = line.isEmpty() ? body : line + QStringLiteral(" \u2014 ") + body;
            Q_EMIT notificationArrived(PhoneLinkRules::notificationApp(entry), line);
        }
    }
    m_seenOnce = true;
    for (const QString &key : keys) {
        if (!m_seenKeys.contains(key))
            m_seenKeys.append(key);
    }
    // Keys are added at the end and removed from the front, so those learned first go first: 498
    // known keys and 5 new ones make 503, and 3 are removed.
    while (m_seenKeys.size() > 500)
        m_seenKeys.removeFirst();
    // Must be stored before rebuildChats(), which reads m_history rather than a parameter.
    m_history = entries;
    m_notificationRows.replace(rows);
    rebuildChats();
}

void PhoneLinkModel::rebuildChats()
{
    // The clock is read again because setFilter() also comes here, without a new answer, and the
    // relative times should fit the moment of the rebuild.
    const qint64 now = m_deps.clock ? m_deps.clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
    // Holds the chats before the filter is applied. chips() and chatsEmptyText() depend on that:
    // choosing a chip must not make the other chips vanish.
    m_chatList.clear();
    for (const QJsonObject &entry : std::as_const(m_history)) {
        if (PhoneLinkRules::isChat(entry))
            m_chatList.append(entry);
    }
    // A chip that is no longer shown cannot stay chosen.
    bool chipShown = false;
    for (const ChatFilterChip &chip : PhoneLinkRules::visibleChips(m_chatList))
        chipShown |= chip.value == m_filter;
    // Settled before the rows are built, since they are filtered by m_filter; a stale choice could
    // leave the list empty with no chip to show why.
    if (!chipShown)
        m_filter = QStringLiteral("all");
    QList<QVariantMap> rows;
    for (const QJsonObject &chat : std::as_const(m_chatList)) {
        if (!PhoneLinkRules::passesFilter(m_filter, chat))
            continue;
        const ChatCard card = PhoneLinkRules::chatCard(chat);
        // The key comes from the same keyOf() as in the notification rows, so a chat keeps its row
        // across polls. The sender is blanked when it equals the headline, so a card does not
        // carry the same name twice.
        rows.append(QVariantMap {{QStringLiteral("key"), keyOf(chat)}, {QStringLiteral("app"), card.app},
            {QStringLiteral("time"), PhoneLinkRules::relativeTimeOf(chat.value(QLatin1String("ts")), now)},
            {QStringLiteral("headline"), card.headline},
            {QStringLiteral("sender"), card.sender == card.headline ? QString() : card.sender},
            {QStringLiteral("body"), card.body}, {QStringLiteral("badge"), card.badge},
            {QStringLiteral("colour"), card.colour}});
    }
    m_chatRows.replace(rows);
    Q_EMIT chatsChanged();
}

QVariantList PhoneLinkModel::chips() const
{
    QVariantList chips;
    for (const ChatFilterChip &chip : PhoneLinkRules::visibleChips(m_chatList))
        chips.append(QVariantMap {{QStringLiteral("value"), chip.value}, {QStringLiteral("label"), chip.label}});
    return chips;
}

void PhoneLinkModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    // Needs no request: the filter is applied again to the history already held.
    rebuildChats();
}

QString PhoneLinkModel::chatsEmptyText() const
{
    // Tells two cases apart: chats exist but the filter hides them, or there are none yet and the
    // setup steps are shown.
    if (!m_chatList.isEmpty())
        return text(QStringLiteral("phone_chats_filter_empty"));
    return QStringLiteral(
        "No chat messages yet.\n\n1. Phone \u2192 PC link \u2192 Phone notifications ON\n2. Allow notification access "
        "for Velstrom\n3. Open WhatsApp / Instagram / Discord and get a new message");
}

QCoro::Task<> PhoneLinkModel::clearNotifications()
{
    QPointer<PhoneLinkModel> self(this);
    try {
        const QJsonValue empty(QJsonObject {});
        const HttpResponse response = co_await m_deps.api->postFirst(AgentEndpoints::mirrorClear, empty);
        Q_UNUSED(response);
    } catch (const std::exception &) {
        // The outcome does not matter: the list is read again.
    }
    if (!self)
        co_return;
    // Runs after a failed request too, so the rows follow what the agent still holds instead of
    // being emptied on trust. If this read fails as well, the previous rows stay.
    co_await loadNotifications(false);
}

void PhoneLinkModel::clear()
{
    clearNotifications().then([] {});
}

} // namespace velstrom
