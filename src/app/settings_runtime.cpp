/*
 * Builds the services and page models for settings, Windows setup, alerts, clipboard, feedback and
 * help, and hooks them up to the desktop. The constructor works in a fixed order: services first,
 * then the models that hold plain pointers to them, then each model's static instance pointer, and
 * last the screen addresses handed to the shell. Most of what the models use belongs to the
 * AppContext or the DesktopRuntime, so both must outlive this object. The destructor takes the
 * instance pointers back before the models go.
 */
#include "app/settings_runtime.h"

#include "account/device_name.h"
#include "app/app_context.h"
#include "cloud/cloud_account.h"
#include "core/app_version_info.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_tray_service.h"
#include "desktop/settings/alert_settings_model.h"
#include "desktop/settings/clipboard_page_model.h"
#include "desktop/settings/desktop_settings_feedback.h"
#include "desktop/settings/feedback_page_model.h"
#include "desktop/settings/help_page_model.h"
#include "desktop/settings/settings_page_model.h"
#include "desktop/settings/windows_setup_panel_model.h"
#include "settings/feedback_service.h"
#include "settings/mobile_clipboard_sync.h"
#include "settings/notification_settings_service.h"

#include <QDesktopServices>
#include <QtQml/qqmlextensionplugin.h>

// Whoever builds the pages also brings their QML module along.
Q_IMPORT_QML_PLUGIN(Velstrom_SettingsPlugin)

namespace velstrom {

SettingsRuntime::SettingsRuntime(AppContext &context, DesktopRuntime &desktop, Options options, QObject *parent)
    : QObject(parent)
    , m_toasts(std::make_unique<DesktopSettingsFeedback>(&context.toasts(), &context.locale()))
    , m_alertSettings(std::make_unique<NotificationSettingsService>(&context.preferences()))
    , m_clipboardSync(std::make_unique<MobileClipboardSync>(&context.mobilePrefs(), &context.agentIdentity()))
{
    const DeploymentSettings &deployment = context.deployment();
    FeedbackService::Deps feedback;
    feedback.client = &context.feedback();
    feedback.prefs = &context.preferences();
    feedback.deviceConfig = &context.deviceConfig();
    // Both the address and the key have to be filled in; with a valid address but an empty key,
    // for example, the service is told it is not configured.
    feedback.configured = deployment.hostedDbUrl.isValid() && !deployment.hostedDbUrl.isEmpty()
        && !deployment.hostedDbAnonKey.isEmpty();
    // Passed as a function, so the name is resolved when the service asks for it and not fixed at
    // start-up.
    feedback.deviceName = [] { return DeviceName::resolve(); };
    m_feedback = std::make_unique<FeedbackService>(feedback);

    SettingsPageModel::Deps page;
    page.agent = &context.embeddedAgent();
    page.pcData = &context.pcData();
    page.toasts = &context.toasts();
    page.locale = &context.locale();
    page.updateHost = deployment.appOrigin.host();
    // Options came in by value, so moving the function out leaves the caller's copy alone. An
    // empty function stays empty and reaches the model that way.
    page.checkForUpdates = std::move(options.checkForUpdates);
    m_settingsPage = std::make_unique<SettingsPageModel>(std::move(page));
    // Holds a raw pointer to m_toasts, as the alerts page below does; m_toasts therefore has to
    // exist before both and outlive them.
    m_windowsPanel
        = std::make_unique<WindowsSetupPanelModel>(&context.startup(), &context.taskbarPin(), m_toasts.get());
    // A pin from the panel shows in the tray's menu as well.
    DesktopTrayService *tray = &desktop.tray();
    // refreshPinned() is a coroutine, so QCoro::connect carries its task with an empty
    // continuation. The tray is the context of both connections, which end with it; that is what
    // keeps the captured pointer usable.
    connect(m_windowsPanel.get(), &WindowsSetupPanelModel::pinAttempted, tray,
        [tray] { QCoro::connect(tray->refreshPinned(), tray, [] {}); });
    m_alertsPage = std::make_unique<AlertSettingsModel>(m_alertSettings.get(), &context.alerts(), m_toasts.get());
    m_clipboardPage = std::make_unique<ClipboardPageModel>(&context.agentApi(), m_clipboardSync.get());

    // Captures nothing, so the feedback and help models can each keep their own copy for as long
    // as they like.
    const auto openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    FeedbackPageModel::Deps form;
    form.service = m_feedback.get();
    form.toasts = &context.toasts();
    form.locale = &context.locale();
    form.versionLabel = AppVersionInfo::displayLabel();
    form.inviteLink = deployment.inviteLink;
    // The lambda keeps the account and not the address, so a sign-in or sign-out after this point
    // shows in the next call.
    CloudAccount *account = &context.account();
    form.accountEmail = [account] { return account->email(); };
    form.openUrl = openUrl;
    m_feedbackPage = std::make_unique<FeedbackPageModel>(std::move(form));
    m_helpPage = std::make_unique<HelpPageModel>(deployment.websiteOrigin, openUrl);

    // Set before any screen is registered below, so a page the shell opens finds its model already
    // published.
    SettingsPageModel::setInstance(m_settingsPage.get());
    WindowsSetupPanelModel::setInstance(m_windowsPanel.get());
    AlertSettingsModel::setInstance(m_alertsPage.get());
    ClipboardPageModel::setInstance(m_clipboardPage.get());
    FeedbackPageModel::setInstance(m_feedbackPage.get());
    HelpPageModel::setInstance(m_helpPage.get());

    const QString qml = QStringLiteral("qrc:/qt/qml/Velstrom/Settings/qml/");
    DesktopShell &shell = desktop.shell();
    shell.registerPage(DesktopNavId::settings, QUrl(qml + QStringLiteral("DesktopSettingsScreen.qml")));
    shell.registerPage(DesktopNavId::clipboard, QUrl(qml + QStringLiteral("DesktopClipboardScreen.qml")));
    shell.registerPage(DesktopNavId::help, QUrl(qml + QStringLiteral("DesktopHelpScreen.qml")));
    shell.registerPage(DesktopNavId::feedback, QUrl(qml + QStringLiteral("DesktopFeedbackScreen.qml")));
    // Registered as a route under a text key, while the four screens above are pages with their
    // own navigation id.
    shell.registerRoute(notificationsRoute, QUrl(qml + QStringLiteral("DesktopNotificationsScreen.qml")));
}

SettingsRuntime::~SettingsRuntime()
{
    // A destructor's body runs before its members are destroyed, so the models still exist here
    // and no static pointer is left aimed at a freed one.
    SettingsPageModel::setInstance(nullptr);
    WindowsSetupPanelModel::setInstance(nullptr);
    AlertSettingsModel::setInstance(nullptr);
    ClipboardPageModel::setInstance(nullptr);
    FeedbackPageModel::setInstance(nullptr);
    HelpPageModel::setInstance(nullptr);
}

} // namespace velstrom
