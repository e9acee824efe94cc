/*
 * Declares the owner of the settings-side services and page models. Everything is created in the
 * constructor and kept in unique_ptr members until destruction, so the accessors hand out plain
 * references without a check. Other runtimes may hold those references no longer than this object
 * lives.
 */
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include <QCoroTask>

namespace velstrom {

class AlertSettingsModel;
class AppContext;
class ClipboardPageModel;
class DesktopRuntime;
class DesktopSettingsFeedback;
class FeedbackPageModel;
class FeedbackService;
class HelpPageModel;
class MobileClipboardSync;
class NotificationSettingsService;
class SettingsPageModel;
class WindowsSetupPanelModel;

// The settings, alerts, clipboard, help and feedback pages with their
// services, created once and registered with the shell.
class SettingsRuntime final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The manual update check; empty while this build has none.
        std::function<QCoro::Task<>()> checkForUpdates;
    };

    // The key under which the constructor registers the notifications screen; code that opens that
    // screen should use this constant and not repeat the text.
    static inline const QString notificationsRoute = QStringLiteral("notifications");

    // Pointers into both references are stored in the services and models, so the context and the
    // desktop must be destroyed after this object.
    SettingsRuntime(AppContext &context, DesktopRuntime &desktop, Options options = {}, QObject *parent = nullptr);
    // Defined in the source file, because deleting the unique_ptr members needs the complete
    // types, which are only forward-declared here.
    ~SettingsRuntime() override;

    NotificationSettingsService &alertSettings() const { return *m_alertSettings; }
    MobileClipboardSync &clipboardSync() const { return *m_clipboardSync; }
    FeedbackService &feedback() const { return *m_feedback; }
    SettingsPageModel &settingsPage() const { return *m_settingsPage; }
    WindowsSetupPanelModel &windowsPanel() const { return *m_windowsPanel; }
    AlertSettingsModel &alertsPage() const { return *m_alertsPage; }
    ClipboardPageModel &clipboardPage() const { return *m_clipboardPage; }
    FeedbackPageModel &feedbackPage() const { return *m_feedbackPage; }
    HelpPageModel &helpPage() const { return *m_helpPage; }

private:
    // Members are destroyed in reverse order of declaration. The services stand above the pages
    // that point to them, so each page goes first; keep a new service above its users.
    std::unique_ptr<DesktopSettingsFeedback> m_toasts;
    std::unique_ptr<NotificationSettingsService> m_alertSettings;
    std::unique_ptr<MobileClipboardSync> m_clipboardSync;
    std::unique_ptr<FeedbackService> m_feedback;
    std::unique_ptr<SettingsPageModel> m_settingsPage;
    std::unique_ptr<WindowsSetupPanelModel> m_windowsPanel;
    std::unique_ptr<AlertSettingsModel> m_alertsPage;
    std::unique_ptr<ClipboardPageModel> m_clipboardPage;
    std::unique_ptr<FeedbackPageModel> m_feedbackPage;
    std::unique_ptr<HelpPageModel> m_helpPage;
};

} // namespace velstrom
