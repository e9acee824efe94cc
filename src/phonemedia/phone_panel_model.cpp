/*
 * Common plumbing for the phone panels: scaled waits, toasts that depend on the screen being
 * shown, and the two agent exchanges the panels build on. requestSyncAndPoll posts a request and
 * then alternates pause with the caller's load, while fetchRecords turns one answer into records
 * or an error text. The shown flag is the shared switch that silences toasts and ends waits.
 */
#include "phonemedia/phone_panel_model.h"

#include "agent/agent_api.h"
#include "core/l10n/velstrom_strings.h"
#include "phonemedia/phone_record.h"
#include "ui/velstrom_toast.h"

#include <QCoroTimer>
#include <QJsonObject>

namespace velstrom {

PhonePanelModel::PhonePanelModel(PhonePanelDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

QCoro::Task<bool> PhonePanelModel::pause(std::chrono::milliseconds nominal)
{
    // The wait can outlive the panel, so the pointer is tested before the flag is read. A
    // waitScale of 0.01 turns 2 s into 20 ms.
    QPointer<PhonePanelModel> guard(this);
    const auto scaled = std::chrono::milliseconds(qint64(double(nominal.count()) * m_deps.waitScale));
    co_await QCoro::sleepFor(scaled);
    co_return guard && guard->m_shown;
}

void PhonePanelModel::info(const QString &key) const
{
    if (m_shown && m_deps.toasts)
        m_deps.toasts->info(text(key));
}

void PhonePanelModel::success(const QString &key) const
{
    if (m_shown && m_deps.toasts)
        m_deps.toasts->success(text(key));
}

void PhonePanelModel::failure(const QString &key) const
{
    if (m_shown && m_deps.toasts)
        m_deps.toasts->userError(text(key));
}

QString PhonePanelModel::text(const QString &key, const QList<std::pair<QString, QString>> &params)
{
    return VelstromStrings::current().tr(key, params);
}

void PhonePanelModel::detach(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

QCoro::Task<> PhonePanelModel::requestSyncAndPoll(
    QString path, QString toastKey, std::function<QCoro::Task<>()> load, int times, std::chrono::milliseconds step)
{
    QPointer<PhonePanelModel> guard(this);
    bool reached = true;
    try {
        const QJsonValue body = QJsonObject {};
        co_await m_deps.api->postFirst(path, body);
    } catch (const std::exception &) {
        reached = false;
    }
    // Comes before failure and info, which both read members.
    if (!guard)
        co_return;
    if (!reached) {
        failure(QStringLiteral("phone_agent_unreachable"));
        co_return;
    }
    info(toastKey);
    for (int i = 0; i < times; ++i) {
        // Waiting comes first, giving the phone time to answer before the first load. A false
        // result covers both a hidden screen and a destroyed panel, so nothing of this object may
        // be used after it.
        if (!co_await pause(step))
            co_return;
        co_await load();
        if (!guard)
            co_return;
    }
}

QCoro::Task<PhonePanelModel::RecordsFetch> PhonePanelModel::fetchRecords(QString path, QString key, QString failedKey)
{
    using namespace std::chrono_literals;
    // After the request only locals and the static text are used, so no guard is needed here;
    // callers check their own before using the result.
    RecordsFetch fetched;
    try {
        const HttpResponse response = co_await m_deps.api->getFirst(path, 8s);
        if (response.status == 200)
            fetched.records = PhoneRecord::recordsIn(response.body, key);
        else
            fetched.error = text(failedKey, {{QStringLiteral("status"), QString::number(response.status)}});
    } catch (const std::exception &) {
        fetched.error = text(QStringLiteral("phone_agent_offline"));
    }
    co_return fetched;
}

} // namespace velstrom
