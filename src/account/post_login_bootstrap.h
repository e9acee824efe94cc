#pragma once

#include <QObject>
#include <QPointer>

class QWindow;

namespace velstrom {

class DeviceRegistryService;
class NotificationService;

// Lives while a user is signed in: starts presence and notifications, and
// follows the application's lifecycle (resumed / paused / hidden / detached).
class PostLoginBootstrap final : public QObject {
    Q_OBJECT
public:
    enum class Lifecycle { resumed, inactive, paused, hidden, detached };
    Q_ENUM(Lifecycle)

    // With a main window, presence starts only when that window is shown: a
    // window hidden (or minimised) from the start counts as "hidden".
    PostLoginBootstrap(DeviceRegistryService *registry, NotificationService *notifications, QWindow *window = nullptr,
        QObject *parent = nullptr);
    ~PostLoginBootstrap() override;

    // Fed from Qt's application state and the main window's visibility.
    void lifecycleChanged(Lifecycle state);
    // The main window hidden (to the tray) or minimised counts as "hidden";
    // shown again, as "resumed". A window hidden when observed counts as
    // hidden at once.
    void observeWindow(QWindow *window);

private:
    void observeApplication();

    void windowChanged();
    static bool isHidden(const QWindow *window);

    DeviceRegistryService *m_registry;
    NotificationService *m_notifications;
    QPointer<QWindow> m_window;
    bool m_windowHidden = false;
};

} // namespace velstrom
