/*
 * Mirrors the agent's online state for QML and runs two long actions, an agent restart and an
 * update check, as coroutines. Each action has a busy flag that rejects a second call until the
 * first has ended. The invokable methods start the coroutines without waiting for them. After an
 * await, a QPointer guard tells whether the model still exists before its members are used.
 */
#include "desktop/settings/settings_page_model.h"

#include "agent/embedded_agent_service.h"
#include "agent/pc_data_service.h"
#include "core/l10n/velstrom_locale.h"
#include "ui/velstrom_toast.h"

#include <QPointer>
#include <QQmlEngine>

#include <exception>

namespace velstrom {

namespace {
QPointer<SettingsPageModel> g_instance;
}

SettingsPageModel::SettingsPageModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    if (m_deps.pcData) {
        connect(m_deps.pcData, &PcDataService::statsChanged, this, &SettingsPageModel::followStats);
        // The signal reports later changes only, so the current state is read once here.
        followStats();
    }
}

SettingsPageModel::~SettingsPageModel() = default;

void SettingsPageModel::setInstance(SettingsPageModel *instance)
{
    g_instance = instance;
}

SettingsPageModel *SettingsPageModel::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

void SettingsPageModel::followStats()
{
    // Only a JSON true counts as online; a missing key or the string "true" compares unequal and
    // reads as offline.
    const bool online = m_deps.pcData->stats().value(QStringLiteral("online")) == QJsonValue(true);
    if (online == m_agentOnline)
        return;
    m_agentOnline = online;
    Q_EMIT agentOnlineChanged();
}

void SettingsPageModel::restartAgent()
{
    QCoro::connect(restartAgentNow(), this, [] {});
}

QCoro::Task<> SettingsPageModel::restartAgentNow()
{
    if (m_restarting || !m_deps.agent)
        co_return;
    QPointer<SettingsPageModel> guard(this);
    m_restarting = true;
    Q_EMIT restartingChanged();
    bool restarted = false;
    try {
        co_await m_deps.agent->restart();
        // The dependencies are reached through this object, so it must be known to exist before
        // they are used again.
        if (!guard)
            co_return;
        // No agent folder, or a start that failed, is not a restart.
        restarted = m_deps.agent->running();
        // If this refresh throws, restarted already has its value, so a successful restart is
        // still announced below.
        if (m_deps.pcData)
            co_await m_deps.pcData->refresh();
    } catch (const std::exception &) {
        // The row becomes usable again; the status row shows what the agent does.
    }
    // Reached after an exception too, so the busy flag is cleared on failure as well.
    if (!guard)
        co_return;
    m_restarting = false;
    Q_EMIT restartingChanged();
    if (restarted && m_deps.toasts && m_deps.locale)
        m_deps.toasts->info(m_deps.locale->strings().tr(QStringLiteral("agent_restarted")));
}

void SettingsPageModel::checkForUpdates()
{
    QCoro::connect(checkForUpdatesNow(), this, [] {});
}

QCoro::Task<> SettingsPageModel::checkForUpdatesNow()
{
    if (!m_deps.checkForUpdates || m_checkingUpdates)
        co_return;
    QPointer<SettingsPageModel> guard(this);
    m_checkingUpdates = true;
    Q_EMIT checkingUpdatesChanged();
    try {
        // An exception must not leave the coroutine here, or the busy flag would stay set and
        // block later checks.
        co_await m_deps.checkForUpdates();
    } catch (const std::exception &) {
        // The check reports its own outcome.
    }
    if (!guard)
        co_return;
    m_checkingUpdates = false;
    Q_EMIT checkingUpdatesChanged();
}

} // namespace velstrom
