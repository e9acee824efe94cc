#pragma once

#include "account/onboarding/onboarding_flow.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace velstrom {

class AppContext;
class AuthGate;
class DesktopRuntime;
class DiscordSignInService;
class GoogleSignInService;
class MfaService;
class SocialRuntime;
class SystemExternalBrowser;
class TransferRuntime;

// The sign-in side of the window: the sign-in services, the authentication
// gate and the onboarding flows it shows, created once and handed to QML.
class AccountRuntime final : public QObject {
    Q_OBJECT
public:
    // `transfers` and `social` give the file-notification and friend-request
    // listeners the gate runs while someone is signed in.
    AccountRuntime(AppContext &context, DesktopRuntime &desktop, QUrl launchUrl, TransferRuntime *transfers = nullptr,
        SocialRuntime *social = nullptr, QObject *parent = nullptr);
    ~AccountRuntime() override;

    // The flow's services from the application, without the sign-in providers.
    static OnboardingFlow::Deps flowServices(AppContext &context, DesktopRuntime &desktop);

    // The first command-line argument that is an address with a scheme ("velstrom://transfer?c=…").
    static QUrl launchUrlFrom(const QStringList &arguments);

    AuthGate &gate() const { return *m_gate; }

private:
    std::unique_ptr<SystemExternalBrowser> m_browser;
    std::unique_ptr<GoogleSignInService> m_google;
    std::unique_ptr<DiscordSignInService> m_discord;
    std::unique_ptr<MfaService> m_mfa;
    std::unique_ptr<AuthGate> m_gate;
};

} // namespace velstrom
