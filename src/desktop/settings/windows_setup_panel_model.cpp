/*
 * Shows and changes the Windows start-up mode and the taskbar pin through two asynchronous
 * services. load() starts reload(), which reads both states; until it has finished, applyMode()
 * ignores requests. pinNow() calls reload() again to learn the real state after an attempt. The
 * properties share stateChanged(), and results are reported through the feedback object.
 */
#include "desktop/settings/windows_setup_panel_model.h"

#include "desktop/settings/desktop_settings_feedback.h"
#include "platform/startup_integration.h"

#include <QPointer>
#include <QQmlEngine>

namespace velstrom {

namespace {
QPointer<WindowsSetupPanelModel> g_instance;
}

WindowsSetupPanelModel::WindowsSetupPanelModel(
    WindowsStartupService *startup, WindowsTaskbarPinService *pin, DesktopSettingsFeedback *feedback, QObject *parent)
    : QObject(parent)
    , m_startup(startup)
    , m_pin(pin)
    , m_feedback(feedback)
{
}

WindowsSetupPanelModel::~WindowsSetupPanelModel() = default;

void WindowsSetupPanelModel::setInstance(WindowsSetupPanelModel *instance)
{
    g_instance = instance;
}

WindowsSetupPanelModel *WindowsSetupPanelModel::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

void WindowsSetupPanelModel::load()
{
    QCoro::connect(reload(), this, [] {});
}

QCoro::Task<> WindowsSetupPanelModel::reload()
{
    QPointer<WindowsSetupPanelModel> guard(this);
    const WindowsStartupMode mode = co_await m_startup->getMode();
    if (!guard)
        co_return;
    // Both answers are held in locals until the second has arrived, so QML never sees a new mode
    // beside an old pinned state.
    const bool pinned = co_await m_pin->isPinned();
    if (!guard)
        co_return;
    m_mode = StartupModes::name(mode);
    m_pinned = pinned;
    m_loading = false;
    Q_EMIT stateChanged();
}

void WindowsSetupPanelModel::chooseMode(const QString &mode)
{
    QCoro::connect(applyMode(mode), this, [] {});
}

// The name is taken by value because the coroutine still needs it after the caller's string may be
// gone.
QCoro::Task<> WindowsSetupPanelModel::applyMode(QString mode)
{
    const std::optional<WindowsStartupMode> wanted = StartupModes::fromName(mode);
    // Unknown names, a panel still loading, a change in progress and the mode already set all end
    // here without a message.
    if (!wanted || m_loading || m_changingMode || mode == m_mode)
        co_return;
    QPointer<WindowsSetupPanelModel> guard(this);
    m_changingMode = true;
    Q_EMIT stateChanged();
    const StartupResult result = co_await m_startup->setMode(*wanted);
    if (!guard)
        co_return;
    m_changingMode = false;
    // The stored mode moves only on success; after a failure the old one is announced again by
    // stateChanged().
    if (result.ok) {
        m_mode = mode;
        m_feedback->info(result.message);
    } else {
        m_feedback->warning(result.message);
    }
    Q_EMIT stateChanged();
}

void WindowsSetupPanelModel::pin()
{
    QCoro::connect(pinNow(), this, [] {});
}

QCoro::Task<> WindowsSetupPanelModel::pinNow()
{
    if (m_pinned || m_pinning)
        co_return;
    QPointer<WindowsSetupPanelModel> guard(this);
    m_pinning = true;
    Q_EMIT stateChanged();
    const TaskbarPinResult result = co_await m_pin->pinToTaskbar();
    if (!guard)
        co_return;
    // The pinned state is read back from the service, not inferred from the result. m_pinning is
    // still true meanwhile, so a second attempt can't start during the read.
    co_await reload();
    if (!guard)
        co_return;
    m_pinning = false;
    Q_EMIT stateChanged();
    // Sent after failed attempts too, once the fresh state is in place.
    Q_EMIT pinAttempted();
    if (result.ok)
        m_feedback->info(result.message);
    else
        m_feedback->warning(result.message);
}

void WindowsSetupPanelModel::openStartupApps()
{
    QCoro::connect(m_startup->openStartupSettings(), this, [] {});
}

} // namespace velstrom
