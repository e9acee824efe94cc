/*
 * Keeps one flat list of messages and derives both visible lists from it: one row per thread, and
 * the bubbles of the open address. Loading, opening or closing a thread and the tour all end in
 * rebuildRows(), which recomputes both lists. The network calls are coroutines that can outlive
 * the panel, so each holds a QPointer to it and tests that after a wait before touching members.
 * Sending and clearing do not edit the list themselves; they call load() to fetch what the agent
 * now holds.
 */
#include "phonemedia/phone_sms_model.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "core/clock.h"
#include "phonemedia/phone_record.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace velstrom {

using namespace std::chrono_literals;

namespace {

const QString kAddress = QStringLiteral("address");
const QString kBody = QStringLiteral("body");
const QString kDate = QStringLiteral("date");

bool sentByPhone(const QJsonObject &message)
{
    // An absent or non-numeric type is nullopt, which compares unequal to 2.0, so such a message
    // counts as received.
    return PhoneRecord::number(message, QStringLiteral("type")) == 2.0;
}

} // namespace

PhoneSmsModel::PhoneSmsModel(PhonePanelDeps deps, QObject *parent)
    : PhonePanelModel(std::move(deps), parent)
    , m_threads({"address", "when", "preview"})
    , m_bubbles({"body", "when", "sent"})
{
}

QList<QJsonObject> PhoneSmsModel::threadsOf(const QList<QJsonObject> &messages)
{
    // QHash has no stable order, so the keys are also kept in the order they were met. With A at
    // 10, B at 30 and A at 20, `order` is A, B and `newest` holds A's 20 and B's 30; the sort then
    // gives B, A.
    QList<QString> order;
    QHash<QString, QJsonObject> newest;
    for (const QJsonObject &message : messages) {
        const QString key = PhoneRecord::text(message, kAddress).trimmed();
        if (key.isEmpty())
            continue;
        const auto found = newest.constFind(key);
        if (found == newest.constEnd()) {
            order.append(key);
            newest.insert(key, message);
        } else if (PhoneRecord::orderingMoment(message) > PhoneRecord::orderingMoment(*found)) {
            newest.insert(key, message); // on equal dates the first one met stays
        }
    }
    QList<QJsonObject> threads;
    threads.reserve(order.size());
    for (const QString &key : order)
        threads.append(newest.value(key));
    // Stable, so threads with equal dates keep the order they were met in. Records without a
    // usable date count as 0 and sink to the end.
    std::stable_sort(threads.begin(), threads.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return PhoneRecord::orderingMoment(a) > PhoneRecord::orderingMoment(b);
    });
    return threads;
}

QList<QJsonObject> PhoneSmsModel::threadMessages(const QList<QJsonObject> &messages, const QString &address)
{
    QList<QJsonObject> thread;
    for (const QJsonObject &message : messages) {
        if (PhoneRecord::text(message, kAddress) == address)
            thread.append(message);
    }
    // Ascending, the reverse of the thread list: undated messages come first, and equal dates keep
    // the order of the agent's answer.
    std::stable_sort(thread.begin(), thread.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return PhoneRecord::orderingMoment(a) < PhoneRecord::orderingMoment(b);
    });
    return thread;
}

void PhoneSmsModel::setReplyText(const QString &text)
{
    // Stops a two-way binding from QML from echoing the same text back and forth.
    if (m_replyText == text)
        return;
    m_replyText = text;
    Q_EMIT replyTextChanged();
}

QCoro::Task<> PhoneSmsModel::load(bool silent)
{
    QPointer<PhoneSmsModel> guard(this);
    if (!silent) {
        m_loading = true;
        m_error.clear();
        Q_EMIT stateChanged();
    }
    const QString path = AgentEndpoints::phoneSms;
    const QString key = QStringLiteral("messages");
    const QString failedKey = QStringLiteral("phone_sms_load_failed");
    RecordsFetch fetched = co_await fetchRecords(path, key, failedKey);
    // `guard` is tested first because shown() reads this object, which may be gone after the wait.
    // An answer arriving while the panel is hidden is dropped.
    if (!guard || !shown())
        co_return;
    if (fetched.records) {
        m_error.clear();
        setMessages(std::move(*fetched.records));
    } else {
        m_error = fetched.error; // the list keeps its last good content
    }
    m_loading = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> PhoneSmsModel::requestSync()
{
    // A second request during a running one ends here, so two polls do not overlap.
    if (m_syncing)
        co_return;
    QPointer<PhoneSmsModel> guard(this);
    m_syncing = true;
    Q_EMIT stateChanged();
    co_await requestSyncAndPoll(
        AgentEndpoints::phoneSmsRequest, QStringLiteral("phone_sms_sync_requested"), [this] { return load(false); }, 6,
        2s);
    if (!guard)
        co_return;
    m_syncing = false;
    Q_EMIT stateChanged();
}

QCoro::Task<bool> PhoneSmsModel::sendReply()
{
    const QString body = m_replyText.trimmed();
    // An open thread whose address is empty still passes, as the optional is tested and not its
    // text.
    if (!m_openAddress || body.isEmpty() || m_sending)
        co_return false;
    QPointer<PhoneSmsModel> guard(this);
    m_sending = true;
    Q_EMIT stateChanged();
    bool queued = false;
    try {
        const QJsonValue payload = QJsonObject {{kAddress, *m_openAddress}, {kBody, body}};
        const HttpResponse response = co_await m_deps.api->postFirst(AgentEndpoints::phoneSmsOutbox, payload, 10s);
        if (!guard)
            co_return false;
        queued = response.status >= 200 && response.status < 300;
        if (queued) {
            // The draft is cleared just on a 2xx status; after a refusal or an exception it stays
            // for another try.
            setReplyText(QString());
            info(QStringLiteral("phone_sms_queued"));
            co_await load(false);
            if (!guard)
                co_return false;
        } else {
            failure(QStringLiteral("phone_sms_queue_failed"));
        }
    } catch (const std::exception &) {
        if (!guard)
            co_return false;
        failure(QStringLiteral("phone_agent_unreachable"));
    }
    m_sending = false;
    Q_EMIT stateChanged();
    co_return queued;
}

void PhoneSmsModel::requestSendReply()
{
    // The bool result is dropped here, since QML learns the outcome through the state and the
    // messages shown.
    detach(sendReply().then([](bool) {}));
}

QCoro::Task<> PhoneSmsModel::clear()
{
    QPointer<PhoneSmsModel> guard(this);
    try {
        const QJsonValue payload = QJsonObject {};
        co_await m_deps.api->postFirst(AgentEndpoints::phoneSmsClear, payload);
    } catch (const std::exception &) {
        // Its outcome is not shown: the reload tells what the agent holds.
    }
    if (!guard)
        co_return;
    // Placed after the try block because co_await is not allowed inside a catch handler, and the
    // reload must run after a failure too.
    co_await load(false);
}

void PhoneSmsModel::openThread(const QString &address)
{
    m_openAddress = address;
    // The bubbles are rebuilt before the signal, so its listeners already find the rows of the new
    // thread.
    rebuildRows();
    Q_EMIT threadChanged();
}

void PhoneSmsModel::closeThread()
{
    if (!m_openAddress)
        return;
    m_openAddress.reset();
    rebuildRows();
    Q_EMIT threadChanged();
}

void PhoneSmsModel::showForTour(QList<QJsonObject> messages, std::optional<QString> openAddress)
{
    // Set before the messages, so the single rebuild in setMessages() already fills the bubbles of
    // this thread.
    m_openAddress = std::move(openAddress);
    setMessages(std::move(messages));
    Q_EMIT threadChanged();
}

void PhoneSmsModel::setMessages(QList<QJsonObject> messages)
{
    const bool countChanged = messages.size() != m_messages.size();
    m_messages = std::move(messages);
    rebuildRows();
    // messagesChanged notifies just `messageCount`; a reload with equal size but other content
    // reaches the view through the rows.
    if (countChanged)
        Q_EMIT messagesChanged();
}

void PhoneSmsModel::rebuildRows()
{
    // One instant serves every row, so the relative times agree with each other. They are plain
    // text and age until the next rebuild.
    const QDateTime now = m_deps.clock->now();
    QList<PhoneRowsModel::Row> threadRows;
    for (const QJsonObject &message : threadsOf(m_messages)) {
        const QString address = PhoneRecord::text(message, kAddress);
        threadRows.append({address.trimmed(),
            {{QStringLiteral("address"), address},
                {QStringLiteral("when"), PhoneRecord::relativeTime(message.value(kDate), now)},
                {QStringLiteral("preview"), PhoneRecord::text(message, kBody).section(QLatin1Char('\n'), 0, 0)}}});
    }
    // Threads are rebuilt even while one is open, so the list is current when it closes.
    m_threads.setRows(std::move(threadRows));

    // With no open thread this stays empty, which clears the bubbles of the one just closed.
    QList<PhoneRowsModel::Row> bubbleRows;
    if (m_openAddress) {
        const QList<QJsonObject> thread = threadMessages(m_messages, *m_openAddress);
        for (qsizetype i = 0; i < thread.size(); ++i) {
            const QJsonObject &message = thread.at(i);
            // Position and moment: a bubble keeps its delegate while the thread only grows.
            const QString id
                = QString::number(i) + QLatin1Char(':') + QString::number(PhoneRecord::moment(message.value(kDate)));
            bubbleRows.append({id,
                {{QStringLiteral("body"), PhoneRecord::text(message, kBody)},
                    {QStringLiteral("when"), PhoneRecord::relativeTime(message.value(kDate), now)},
                    {QStringLiteral("sent"), sentByPhone(message)}}});
        }
    }
    m_bubbles.setRows(std::move(bubbleRows));
}

} // namespace velstrom
