/*
 * Fetches the phone's call log from the agent, turns each record into a display row and sends
 * numbers to be dialed. A sync posts a request and then repeats load, which passes the records to
 * setCalls to rebuild the rows. The loading, syncing and error states share one change signal.
 * Since the object can be destroyed while a request is pending, the coroutines check a guard
 * pointer before touching members again.
 */
#include "phonemedia/phone_calls_model.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "core/clock.h"
#include "core/reading.h"
#include "phonemedia/phone_record.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velstrom {

using namespace std::chrono_literals;

PhoneCallsModel::PhoneCallsModel(PhonePanelDeps deps, QObject *parent)
    : PhonePanelModel(std::move(deps), parent)
    , m_calls({"title", "detail", "number", "showNumber", "missed"})
{
}

QString PhoneCallsModel::typeLabel(const QJsonObject &call)
{
    // Types count from 1, so type 3 picks the third key, missed. The comparison stays in double,
    // so 2.5 or 9 matches no key and falls through to the "other" text.
    const double type = PhoneRecord::number(call, QStringLiteral("type")).value_or(1);
    static const QStringList keys {QStringLiteral("phone_call_incoming"), QStringLiteral("phone_call_outgoing"),
        QStringLiteral("phone_call_missed"), QStringLiteral("phone_call_voicemail"),
        QStringLiteral("phone_call_rejected"), QStringLiteral("phone_call_blocked")};
    for (int i = 0; i < keys.size(); ++i) {
        if (type == double(i + 1))
            return text(keys.at(i));
    }
    return text(QStringLiteral("phone_call_other"));
}

void PhoneCallsModel::setDialText(const QString &text)
{
    // Without this test a two-way bound text field would be notified again for the value it just
    // wrote.
    if (m_dialText == text)
        return;
    m_dialText = text;
    Q_EMIT dialTextChanged();
}

QCoro::Task<> PhoneCallsModel::load(bool silent)
{
    QPointer<PhoneCallsModel> guard(this);
    // A silent load leaves the loading flag and the previous error alone while the request runs.
    if (!silent) {
        m_loading = true;
        m_error.clear();
        Q_EMIT stateChanged();
    }
    const QString path = AgentEndpoints::phoneCalls;
    const QString key = QStringLiteral("calls");
    const QString failedKey = QStringLiteral("phone_calls_load_failed");
    RecordsFetch fetched = co_await fetchRecords(path, key, failedKey);
    if (!guard || !shown())
        co_return;
    if (fetched.records) {
        m_error.clear();
        setCalls(*fetched.records);
    } else {
        m_error = fetched.error; // the list keeps its last good content
    }
    m_loading = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> PhoneCallsModel::requestSync()
{
    // One sync at a time: a second press during the polling does nothing.
    if (m_syncing)
        co_return;
    QPointer<PhoneCallsModel> guard(this);
    m_syncing = true;
    Q_EMIT stateChanged();
    // The six loads come 2 s apart, so at a waitScale of 1 the button stays busy for at least 12 s
    // plus the time of the requests. The lambda captures this and runs only while the screen is
    // shown.
    co_await requestSyncAndPoll(
        AgentEndpoints::phoneCallsRequest, QStringLiteral("phone_calls_sync_requested"), [this] { return load(false); },
        6, 2s);
    if (!guard)
        co_return;
    m_syncing = false;
    Q_EMIT stateChanged();
}

QCoro::Task<bool> PhoneCallsModel::dial(QString number)
{
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    QPointer<PhoneCallsModel> guard(this);
    try {
        // The trimmed number is sent, so " 555 " goes out as "555"; blank input has already ended
        // above without a request.
        const QJsonValue payload = QJsonObject {{QStringLiteral("number"), trimmed}};
        co_await m_deps.api->postFirst(AgentEndpoints::phoneCallsOutbox, payload);
    } catch (const std::exception &) {
        if (guard)
            failure(QStringLiteral("phone_agent_unreachable"));
        co_return false;
    }
    if (!guard)
        co_return false;
    info(QStringLiteral("phone_dialing"));
    co_return true;
}

void PhoneCallsModel::requestDial(const QString &number)
{
    // detach accepts only a task without a result, so the bool is dropped here; the toasts in dial
    // report the outcome.
    detach(dial(number).then([](bool) {}));
}

void PhoneCallsModel::showForTour(QList<QJsonObject> calls)
{
    setCalls(calls);
}

void PhoneCallsModel::setCalls(const QList<QJsonObject> &calls)
{
    const QDateTime now = m_deps.clock->now();
    QList<PhoneRowsModel::Row> rows;
    rows.reserve(calls.size());
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const QJsonObject &call = calls.at(i);
        const QString name = PhoneRecord::text(call, QStringLiteral("name"));
        const QString number = PhoneRecord::text(call, QStringLiteral("number"));
        const double duration = PhoneRecord::number(call, QStringLiteral("duration")).value_or(0);
        // The fraction of a second is cut, not rounded: 61.9 shows as "61s".
        const QString detail = typeLabel(call) + QStringLiteral(" · ")
            + QString::number(wholeNumberOf(std::trunc(duration)).value_or(0)) + QStringLiteral("s · ")
            + PhoneRecord::relativeTime(call.value(QStringLiteral("date")), now);
        // Position, number and moment: a row keeps its delegate while the log stays put.
        const QString id = QString::number(i) + QLatin1Char(':') + number + QLatin1Char(':')
            + QString::number(PhoneRecord::moment(call.value(QStringLiteral("date"))));
        // A call without a name uses the number as its title, and showNumber is then false so it
        // does not appear twice. A missing type compares unequal to 3, so such a call is not
        // marked missed.
        rows.append({id,
            {{QStringLiteral("title"), name.isEmpty() ? number : name}, {QStringLiteral("detail"), detail},
                {QStringLiteral("number"), number}, {QStringLiteral("showNumber"), !name.isEmpty()},
                {QStringLiteral("missed"), PhoneRecord::number(call, QStringLiteral("type")) == 3.0}}});
    }
    m_calls.setRows(std::move(rows));
}

} // namespace velstrom
