#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QWindow;

namespace velstrom {

class CloudAccount;
class DesktopShell;
class DeviceRegistryService;
class NotificationService;
class PostLoginBootstrap;
class Preferences;
class ProfileService;

// The root content of the main window: the boot screen, the first-run
// onboarding, the sign-in flow, or the signed-in shell. It also keeps the
// per-user pieces (presence bootstrap, listeners) in step with the account.
class AuthGate final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "boot", "onboarding" or "auth".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    // What is shown: "boot", "flow" or "signedIn".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QObject *flow READ flow NOTIFY flowChanged)
    // A transfer join code from the launch address; the join screen shows
    // instead of the shell until the user is done with it.
    Q_PROPERTY(QString pendingTransferCode READ pendingTransferCode NOTIFY pendingTransferCodeChanged)
    Q_PROPERTY(QUrl transferJoinPage READ transferJoinPage CONSTANT)
public:
    // Makes the flow shown while onboarding or signed out; the gate owns the result.
    using FlowFactory = std::function<QObject *(bool authOnly, std::function<void()> onFinished)>;

    struct Deps {
        Preferences *prefs = nullptr;
        CloudAccount *account = nullptr;
        ProfileService *profile = nullptr;
        DeviceRegistryService *registry = nullptr;
        NotificationService *notifications = nullptr;
        DesktopShell *shell = nullptr;
        FlowFactory makeFlow;
        // The main window, whose hiding and showing presence follows; may be empty.
        std::function<QWindow *()> mainWindow;
        // The file-notification and friend-request listeners; may be empty.
        std::function<void()> startListeners;
        std::function<void()> stopListeners;
        QUrl launchUrl;
        // The page shown for a pending transfer code; empty: none is shown.
        QUrl transferJoinPage;
        // How long to wait before asking again for a profile record that did not load.
        std::chrono::milliseconds profileRetry {5000};
    };

    static inline const QString onboardingCompleteKey = QStringLiteral("launch_onboarding_complete");

    explicit AuthGate(Deps deps, QObject *parent = nullptr);
    ~AuthGate() override;

    static void setInstance(AuthGate *instance);
    static AuthGate *create(QQmlEngine *, QJSEngine *);

    // A transfer join code from a launch address: a path containing "transfer"
    // and a "c" that is a well-formed code (or velstrom://transfer/<code>).
    static std::optional<QString> transferCodeFrom(const QUrl &launchUrl);

    // Reads the onboarding preference and starts following the account.
    void start();

    QString state() const;
    QString content() const { return m_content; }
    QObject *flow() const { return m_flow.data(); }
    QString pendingTransferCode() const
    {
        return m_deps.transferJoinPage.isEmpty() ? QString() : m_transferCode.value_or(QString());
    }
    QUrl transferJoinPage() const { return m_deps.transferJoinPage; }
    // The join screen is left for the shell.
    Q_INVOKABLE void finishTransferJoin();
    // An address handed over by a later launch: a transfer link makes its
    // code the pending one (shown at once when signed in); anything else is
    // ignored.
    void offerLaunchUrl(const QUrl &link);
    std::optional<bool> onboardingComplete() const { return m_complete; }
    PostLoginBootstrap *bootstrap() const { return m_bootstrap.get(); }

    // The onboarding's end: from now on the gate follows the account.
    void markOnboardingComplete();

Q_SIGNALS:
    void stateChanged();
    void contentChanged();
    void flowChanged();
    void pendingTransferCodeChanged();

private:
    void update();
    void onAuthChanged();
    void showFlow(bool authOnly);
    void dropFlow();
    void setContent(const QString &content);
    void enterSignedIn(const QString &uid);
    void leaveSignedIn();
    bool profileLoadedFor(const QString &uid) const;
    void requestProfile();

    Deps m_deps;
    std::optional<bool> m_complete;
    std::optional<QString> m_transferCode;
    QString m_lastState;
    QString m_content = QStringLiteral("boot");
    QPointer<QObject> m_flow;
    bool m_flowAuthOnly = false;
    std::unique_ptr<PostLoginBootstrap> m_bootstrap;
    QString m_signedInUid; // the user the per-user pieces run for
    bool m_signedOutSeen = false;
    bool m_profileLoading = false;
    QTimer m_profileRetry;
};

} // namespace velstrom
