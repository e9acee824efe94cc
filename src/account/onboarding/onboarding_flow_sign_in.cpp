/*
 * Runs sign-in attempts and the work that follows them as coroutines. Each entry point wraps its
 * service call in an attempt and gives it to runSignIn with a matching error mapper. Success leads
 * through afterAuthSuccess to the ready page, while a failure is offered to tryMfa before it
 * reaches the banner. Since the flow can be destroyed during any suspension, the coroutines copy
 * what they need first and test a QPointer before touching members again.
 */
#include "account/onboarding/onboarding_flow.h"

#include "account/device_registry_service.h"
#include "account/onboarding/mfa_challenge_bridge.h"
#include "account/signin/discord_sign_in_service.h"
#include "account/signin/google_sign_in_service.h"
#include "account/signin/mfa_service.h"
#include "cloud/auth_exception.h"
#include "cloud/cloud_account.h"
#include "core/errors/auth_error_messages.h"
#include "core/preferences.h"
#include "social/profile_service.h"

#include <QLoggingCategory>

// The flow's sign-in side: e-mail, the providers, the second factor, the
// steps after a sign-in, and finishing.
namespace velstrom {

namespace {

// The threshold is warning, so the debug message about a display name stays silent unless logging
// rules enable it, while the registry warning is printed.
Q_LOGGING_CATEGORY(lcOnboarding, "velstrom.onboarding", QtWarningMsg)

const QString kMultiFactorRequired = QStringLiteral("multi-factor-auth-required");

// Rethrows the stored exception to recover its type. Account errors get their own mapping, and
// anything else falls back to VL-AUTH-003.
VelstromError emailAuthError(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AccountAuthError &error) {
        return authErrorFromFirebase(error);
    } catch (...) {
        return VelstromError::fromAny(std::current_exception(), QStringLiteral("VL-AUTH-003"));
    }
}

// Free of the flow: it may run after the flow is gone.
QCoro::Task<> setDisplayNameQuietly(CloudAccount *account, QString name)
{
    // An empty name ends here, so signing in without typing a name never overwrites an existing
    // one.
    if (!account || !account->signedIn() || name.isEmpty())
        co_return;
    try {
        std::optional<QString> displayName = name;
        std::optional<QString> keepPhoto;
        co_await account->updateProfile(displayName, keepPhoto);
    } catch (const std::exception &error) {
        qCDebug(lcOnboarding) << "display name not set:" << error.what();
    }
}

} // namespace

QCoro::Task<> OnboardingFlow::submitEmailAuth()
{
    // Checked before runSignIn, so an invalid form shows its problem without turning busy on or
    // contacting the account.
    if (std::optional<VelstromError> problem = OnboardingRules::emailAuthProblem(formState())) {
        setError(std::move(problem));
        co_return;
    }
    // The inputs are copied now, so edits made in the form during the request cannot change what
    // is sent.
    CloudAccount *account = m_deps.account;
    const QString email = m_form.email.trimmed();
    const QString password = m_form.password;
    const bool signIn = m_signInMode;
    // A named attempt: g++ 12 mishandles temporaries inside a co_await expression.
    std::function<QCoro::Task<>()> attempt = [account, email, password, signIn]() -> QCoro::Task<> {
        if (signIn)
            co_await account->signInWithPassword(email, password);
        else
            co_await account->signUp(email, password);
    };
    co_await runSignIn(std::move(attempt), emailAuthError);
}

QCoro::Task<> OnboardingFlow::signInWithGoogle()
{
    return signInWithProvider(Provider::google);
}

QCoro::Task<> OnboardingFlow::signInWithDiscord()
{
    return signInWithProvider(Provider::discord);
}

// Captures only the service pointer and not the flow. A missing service throws inside the attempt,
// so it takes the same path to the banner as a real sign-in failure.
QCoro::Task<> OnboardingFlow::signInWithProvider(Provider provider)
{
    GoogleSignInService *google = m_deps.google;
    DiscordSignInService *discord = m_deps.discord;
    std::function<QCoro::Task<>()> attempt;
    if (provider == Provider::google) {
        attempt = [google]() -> QCoro::Task<> {
            if (!google)
                throw AuthException(QStringLiteral("desktop-google-not-configured"), QString());
            co_await google->signIn();
        };
    } else {
        attempt = [discord]() -> QCoro::Task<> {
            if (!discord)
                throw AuthException(QStringLiteral("discord-not-configured"), QString());
            co_await discord->signIn();
        };
    }
    co_await runSignIn(std::move(attempt), provider == Provider::google ? googleSignInError : discordSignInError);
}

// One sign-in attempt: busy while it runs, then the steps after a sign-in; a
// failure first goes to the second-factor challenge, else to the banner.
QCoro::Task<> OnboardingFlow::runSignIn(
    std::function<QCoro::Task<>()> attempt, VelstromError (*errorFor)(const std::exception_ptr &))
{
    QPointer<OnboardingFlow> self(this);
    setBusy(true);
    setError(std::nullopt);
    // The failure is kept beyond the handler because co_await is not allowed inside a catch block,
    // and tryMfa has to be awaited.
    std::exception_ptr failure;
    try {
        co_await attempt();
        if (!self)
            co_return;
        // Inside the try on purpose of control flow: an error from the follow-up steps is reported
        // like a failed sign-in.
        co_await afterAuthSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const bool handled = co_await tryMfa(failure);
        if (!self)
            co_return;
        if (!handled)
            setError(errorFor(failure));
    }
    setBusy(false);
}

QCoro::Task<bool> OnboardingFlow::tryMfa(std::exception_ptr failure)
{
    // Copied out of the exception for the same reason, as the challenge is awaited after the
    // handler has ended.
    std::optional<MultiFactorResolver> resolver;
    try {
        std::rethrow_exception(failure);
    } catch (const AuthException &error) {
        if (error.code() == kMultiFactorRequired)
            resolver = error.resolver();
    } catch (...) {
    }
    if (!resolver || !m_deps.mfa)
        co_return false;
    // The flow may vanish while the user answers the challenge, so both the follow-up steps and
    // the error are skipped once this is null.
    QPointer<OnboardingFlow> self(this);
    MfaService *mfa = m_deps.mfa;
    bool resolved = false;
    std::exception_ptr afterFailure;
    try {
        resolved = co_await mfa->resolveChallenge(QPointer<QObject>(this), m_prompt, *resolver);
        if (resolved && self)
            co_await afterAuthSuccess();
    } catch (...) {
        afterFailure = std::current_exception();
    }
    if (self && afterFailure)
        setError(VelstromError::fromAny(afterFailure, QStringLiteral("VL-AUTH-003")));
    // True even if the challenge was not resolved or a later step failed. Returning false would
    // let runSignIn replace the banner with the original "second factor required" failure.
    co_return true;
}

QCoro::Task<> OnboardingFlow::afterAuthSuccess()
{
    QPointer<OnboardingFlow> self(this);
    DeviceRegistryService *registry = m_deps.registry;
    ProfileService *profile = m_deps.profile;
    CloudAccount *account = m_deps.account;
    const QString name = m_form.name.trimmed();
    co_await setDisplayNameQuietly(account, name);
    if (registry) {
        // The user is signed in whatever the registry says; the presence
        // heartbeat writes the row again once the signed-in shell is up.
        try {
            co_await registry->registerDesktopClient();
        } catch (const std::exception &error) {
            qCWarning(lcOnboarding) << "registering this PC after sign-in failed, the heartbeat retries:"
                                    << error.what();
        }
    }
    // A load failure is not caught here. It leaves before goToPage, so the page stays and the
    // caller shows the error.
    if (profile) {
        co_await profile->loadForCurrentUser();
        if (!name.isEmpty() && profile->profile())
            co_await setDisplayNameQuietly(account, name);
    }
    // The steps above use only local copies, so they finish even without the flow; from here on
    // its members are needed.
    if (!self)
        co_return;
    goToPage(OnboardingRules::readyPage);
    Q_EMIT authenticated();
}

QCoro::Task<> OnboardingFlow::finishOnboarding()
{
    if (m_finishing)
        co_return;
    QPointer<OnboardingFlow> self(this);
    ProfileService *profile = m_deps.profile;
    Preferences *prefs = m_deps.prefs;
    // Copied into the coroutine frame, so the callback stays valid if the flow is destroyed during
    // the profile load.
    const std::function<void()> onFinished = m_onFinished;
    setFinishing(true);
    std::exception_ptr failure;
    try {
        if (profile)
            co_await profile->loadForCurrentUser();
        // Written only after the load succeeded, so a failed load leaves onboarding marked as
        // incomplete.
        if (prefs)
            prefs->setBool(completeKey, true);
        if (onFinished)
            onFinished();
    } catch (...) {
        failure = std::current_exception();
    }
    // The callback may already have destroyed the flow, hence the check before resetting the flag.
    if (self)
        setFinishing(false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace velstrom
