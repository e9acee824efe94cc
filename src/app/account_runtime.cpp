/*
 * Builds the sign-in services and the authentication gate, and wires them to objects owned
 * elsewhere in the application. The constructor gathers two sets of dependencies: one is copied
 * into a factory that creates onboarding flows on demand, the other is moved into the gate.
 * Transfers and social features are optional, and their hooks are set only when present. The gate
 * is then published as the global instance, which the destructor withdraws.
 */
#include "app/account_runtime.h"

#include "account/device_registry_service.h"
#include "account/onboarding/onboarding_flow.h"
#include "account/signin/discord_sign_in_service.h"
#include "account/signin/google_sign_in_service.h"
#include "account/signin/mfa_service.h"
#include "account/signin/system_external_browser.h"
#include "app/app_context.h"
#include "app/social_runtime.h"
#include "app/transfer_runtime.h"
#include "core/velstrom_env.h"
#include "desktop/auth_gate.h"
#include "desktop/desktop_runtime.h"
#include "platform/quick_window_host.h"
#include "platform/single_instance_guard.h"
#include "social/friend_request_notification_service.h"
#include "transfer/file_notification_service.h"
#include "ui/pc_home_appearance_store.h"

namespace velstrom {

namespace {

} // namespace

// Fills only what comes from the context and the desktop; the constructor adds the sign-in
// services and the browser. The result holds raw pointers, so their targets must outlive each flow
// built from it.
OnboardingFlow::Deps AccountRuntime::flowServices(AppContext &context, DesktopRuntime &desktop)
{
    OnboardingFlow::Deps deps;
    deps.account = &context.account();
    deps.registry = &context.deviceRegistry();
    deps.pairing = &context.pairing();
    deps.profile = &desktop.profile();
    deps.prefs = &context.preferences();
    deps.locale = &context.locale();
    deps.toasts = &context.toasts();
    deps.websiteOrigin = context.deployment().websiteOrigin;
    PcHomeAppearanceStore *appearance = &context.appearance();
    deps.isDark = [appearance] { return appearance->isDark(); };
    deps.setDark = [appearance](bool dark) { appearance->setDark(dark); };
    return deps;
}

// Both sign-in services take the browser's raw pointer. Members are initialised in declaration
// order, so m_browser must stay declared before m_google and m_discord in the class.
AccountRuntime::AccountRuntime(AppContext &context, DesktopRuntime &desktop, QUrl launchUrl, TransferRuntime *transfers,
    SocialRuntime *social, QObject *parent)
    : QObject(parent)
    , m_browser(std::make_unique<SystemExternalBrowser>())
    , m_google(std::make_unique<GoogleSignInService>(GoogleSignInService::Config::fromDeployment(context.deployment()),
          &context.http(), &context.account(), m_browser.get()))
    , m_discord(std::make_unique<DiscordSignInService>(DiscordSignInService::Deps {
          .http = &context.http(),
          .env = &context.env(),
          .account = &context.account(),
          .browser = m_browser.get(),
          .clock = &context.clock(),
          .strings = nullptr,
      }))
    , m_mfa(std::make_unique<MfaService>(&context.account(), &context.toasts(), nullptr))
{
    OnboardingFlow::Deps flowDeps = flowServices(context, desktop);
    flowDeps.google = m_google.get();
    flowDeps.discord = m_discord.get();
    flowDeps.mfa = m_mfa.get();
    flowDeps.browser = m_browser.get();

    AuthGate::Deps gateDeps;
    gateDeps.prefs = &context.preferences();
    gateDeps.account = &context.account();
    gateDeps.profile = &desktop.profile();
    gateDeps.registry = &context.deviceRegistry();
    gateDeps.notifications = &context.notifications();
    gateDeps.shell = &desktop.shell();
    QuickWindowHost *host = &desktop.host();
    // The window is looked up at each call instead of being captured once here.
    gateDeps.mainWindow = [host] { return host->window(); };
    gateDeps.launchUrl = std::move(launchUrl);
    if (transfers)
        gateDeps.transferJoinPage = QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Transfers/qml/TransferJoinScreen.qml"));
    // The lambda keeps its own copy of the dependencies, so it can build a new flow at each call
    // after this constructor has returned.
    gateDeps.makeFlow = [flowDeps](bool authOnly, std::function<void()> onFinished) -> QObject * {
        return new OnboardingFlow(flowDeps, std::move(onFinished), authOnly);
    };
    FileNotificationService *files = transfers ? &transfers->fileNotifications() : nullptr;
    FriendRequestNotificationService *requests = social ? &social->requestNotices() : nullptr;
    // With transfers but no social runtime, both hooks are set and act on file notifications
    // alone. With neither, the hooks stay unset.
    if (files || requests) {
        gateDeps.startListeners = [files, requests] {
            if (files)
                files->start();
            if (requests)
                requests->start();
        };
        gateDeps.stopListeners = [files, requests] {
            if (files)
                files->stop();
            if (requests)
                requests->stop();
        };
    }
    // The move empties gateDeps, so each dependency has to be filled in before this point.
    m_gate = std::make_unique<AuthGate>(std::move(gateDeps));
    AuthGate::setInstance(m_gate.get());
    // A transfer link opened while we run arrives through a second launch.
    connect(&desktop.guard(), &SingleInstanceGuard::linkReceived, m_gate.get(), &AuthGate::offerLaunchUrl);
}

AccountRuntime::~AccountRuntime()
{
    // Members are destroyed after this body has run, so the global pointer is cleared while the
    // gate still exists.
    AuthGate::setInstance(nullptr);
}

QUrl AccountRuntime::launchUrlFrom(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument.startsWith(u'-') || !argument.contains(QStringLiteral("://")))
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    return {};
}

} // namespace velstrom
