/*
 * Declares the view-model whose properties QML binds to during first run and sign-in. The flow
 * holds the state, while OnboardingRules works out button labels, enablement and form problems
 * from a snapshot that formState() supplies. E-mail and provider sign-ins both pass through
 * runSignIn, which hands failures to tryMfa and successes to afterAuthSuccess, where the move to
 * the ready page happens. Finishing is a separate coroutine that stores the completion flag and
 * calls the callback given to the constructor. Property values are re-read by QML only when their
 * notify signal fires, so each state change depends on the matching signal.
 */
#pragma once

#include "account/desktop_pairing_service.h"
#include "account/onboarding/onboarding_rules.h"
#include "core/errors/velstrom_error.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace velstrom {

// Forward declarations are enough because these types appear below only as pointers.
// DesktopPairingCode is held by value in an optional, so the pairing header has to be included in
// full.
class CloudAccount;
class DeviceRegistryService;
class DiscordSignInService;
class ExternalBrowser;
class GoogleSignInService;
class MfaChallengeBridge;
class MfaService;
class Preferences;
class ProfileService;
class VelstromLocale;
class VelstromToast;

// The first-run pages (welcome, personalize, apps, name, phone, account,
// ready), and, opened at the account page, the sign-in screen. The object
// lives exactly as long as its view: every asynchronous step checks that it
// still exists before touching its state.
class OnboardingFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the authentication gate")
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(bool authOnly READ authOnly CONSTANT)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
    Q_PROPERTY(bool phonePaired READ phonePaired NOTIFY phonePairedChanged)
    Q_PROPERTY(bool connectLater READ connectLater NOTIFY connectLaterChanged)
    Q_PROPERTY(bool signInMode READ signInMode NOTIFY signInModeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged)
    Q_PROPERTY(QVariantMap error READ errorMap NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString pairingCode READ pairingCodeText NOTIFY pairingCodeChanged)
    Q_PROPERTY(int pairingExpiresIn READ pairingExpiresIn NOTIFY pairingCodeChanged)
    Q_PROPERTY(QString pairingCountdown READ pairingCountdown NOTIFY pairingCodeChanged)
    Q_PROPERTY(bool hasPairingCode READ hasPairingCode NOTIFY pairingCodeChanged)
    Q_PROPERTY(bool loadingCode READ loadingCode NOTIFY loadingCodeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY formChanged)
    Q_PROPERTY(QString primaryLabelKey READ primaryLabelKey NOTIFY primaryChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY primaryChanged)
    Q_PROPERTY(bool showSkip READ showSkip NOTIFY stepChanged)
    Q_PROPERTY(QString secondaryLabelKey READ secondaryLabelKey NOTIFY stepChanged)
    Q_PROPERTY(QString readyTitleKey READ readyTitleKey NOTIFY formChanged)
    Q_PROPERTY(QString readyBodyKey READ readyBodyKey NOTIFY phonePairedChanged)
    Q_PROPERTY(bool appearanceNoticeVisible READ appearanceNoticeVisible NOTIFY appearanceNoticeVisibleChanged)
    Q_PROPERTY(velstrom::MfaChallengeBridge *mfaPrompt READ mfaPrompt CONSTANT)

public:
    // Both intervals are std::chrono milliseconds, so a caller may also pass whole seconds and the
    // conversion is exact: the 4000 default equals four seconds.
    struct Options {
        std::chrono::milliseconds codeTick {1000};
        std::chrono::milliseconds mobilePoll {4000};
    };

    // Plain pointers that the sign-in coroutines copy into locals and keep using after a
    // suspension, even when the flow has been destroyed meanwhile. The services must therefore
    // outlive those coroutines and not just this object. A missing Google or Discord service
    // becomes a "not configured" error, while a missing registry, profile or prefs skips its step.
    struct Deps {
        CloudAccount *account = nullptr;
        DeviceRegistryService *registry = nullptr;
        DesktopPairingService *pairing = nullptr;
        ProfileService *profile = nullptr;
        Preferences *prefs = nullptr;
        VelstromLocale *locale = nullptr;
        VelstromToast *toasts = nullptr;
        GoogleSignInService *google = nullptr;
        DiscordSignInService *discord = nullptr;
        MfaService *mfa = nullptr;
        ExternalBrowser *browser = nullptr;
        QUrl websiteOrigin;
        std::function<bool()> isDark;
        std::function<void(bool)> setDark;
        // Copies a text to the clipboard; empty: the system clipboard.
        std::function<void(const QString &)> copyText;
    };

    // finishOnboarding stores true under this key. The text is part of the saved preferences, so
    // changing it would leave flags that were already stored under the old key unread.
    static inline const QString completeKey = QStringLiteral("launch_onboarding_complete");
    static inline const QString userNameKey = QStringLiteral("onboarding_user_name");

    OnboardingFlow(
        Deps deps, std::function<void()> onFinished, bool authOnly, Options options, QObject *parent = nullptr);
    // A separate overload is needed because the default member initializers of a nested struct
    // cannot be used in a default argument of the enclosing class, which rules out writing
    // "Options options = {}" above.
    OnboardingFlow(Deps deps, std::function<void()> onFinished, bool authOnly, QObject *parent = nullptr);
    ~OnboardingFlow() override;

    int step() const { return m_step; }
    // Pages count from 0, so with seven of them the last valid step is 6, which is
    // OnboardingRules::readyPage.
    int pageCount() const { return OnboardingRules::pageCount; }
    bool authOnly() const { return m_authOnly; }
    QString language() const { return m_language; }
    bool isDark() const;
    bool phonePaired() const { return m_phonePaired; }
    bool connectLater() const { return m_connectLater; }
    bool signInMode() const { return m_signInMode; }
    bool busy() const { return m_busy; }
    bool finishing() const { return m_finishing; }
    const std::optional<VelstromError> &error() const { return m_error; }
    // Gives an empty map when there is no error. It shares errorChanged with hasError, so one
    // signal refreshes both the flag and the text.
    QVariantMap errorMap() const { return m_error ? m_error->toVariantMap() : QVariantMap(); }
    bool hasError() const { return m_error.has_value(); }
    const std::optional<DesktopPairingCode> &pairingCode() const { return m_pairingCode; }
    QString pairingCodeText() const { return m_pairingCode ? m_pairingCode->code : QString(); }
    // Falls back to 0 without a code, which makes pairingCountdown show "00:00"; 75 seconds left
    // shows "01:15".
    int pairingExpiresIn() const { return m_pairingCode ? m_pairingCode->expiresIn : 0; }
    QString pairingCountdown() const { return OnboardingRules::timerText(pairingExpiresIn()); }
    // True for exactly six characters. A code of another length is still returned by
    // pairingCodeText while this stays false.
    bool hasPairingCode() const { return pairingCodeText().size() == 6; }
    bool loadingCode() const { return m_loadingCode; }
    QString name() const { return m_form.name; }
    QString email() const { return m_form.email; }
    QString password() const { return m_form.password; }
    QString confirm() const { return m_form.confirm; }
    void setName(const QString &value);
    void setEmail(const QString &value);
    void setPassword(const QString &value);
    void setConfirm(const QString &value);
    // The label and the enabled state are computed on each read and never cached. Both notify
    // through primaryChanged, so a change to the step, the mode, the pairing flags or a form field
    // must emit that signal too, or the button keeps its old look.
    QString primaryLabelKey() const { return OnboardingRules::primaryLabelKey(formState()); }
    bool primaryEnabled() const { return OnboardingRules::primaryEnabled(formState()); }
    bool showSkip() const { return m_step == 0; }
    QString secondaryLabelKey() const { return OnboardingRules::secondaryLabelKey(m_step); }
    QString readyTitleKey() const;
    QString readyBodyKey() const;
    bool appearanceNoticeVisible() const { return m_appearanceNotice; }
    // Declared CONSTANT to QML, so the pointer must stay the same for the life of the flow. tryMfa
    // passes this same bridge to the second-factor service.
    MfaChallengeBridge *mfaPrompt() const { return m_prompt; }
    bool mobilePollActive() const { return m_mobilePoll.isActive(); }
    bool codeTickActive() const { return m_codeTick.isActive(); }

    Q_INVOKABLE void goToPage(int page);
    Q_INVOKABLE void back();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void primary();
    Q_INVOKABLE void secondary();
    // The phone page's footer: a fresh pairing code.
    Q_INVOKABLE void footer();
    Q_INVOKABLE void continueWithGoogle();
    Q_INVOKABLE void continueWithDiscord();
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void setAppearance(bool dark);
    Q_INVOKABLE void dismissAppearanceNotice();
    Q_INVOKABLE void setLanguage(const QString &code);
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void openTerms();
    Q_INVOKABLE void openPrivacy();

    // The actions behind the buttons, awaitable for tests.
    QCoro::Task<> submitEmailAuth();
    QCoro::Task<> signInWithGoogle();
    QCoro::Task<> signInWithDiscord();
    // Does nothing while an earlier call is still running. A failure is rethrown after the
    // finishing flag is cleared, so whoever awaits the task has to handle it.
    QCoro::Task<> finishOnboarding();
    QCoro::Task<> loadDesktopPairingCode(bool refresh);
    QCoro::Task<> checkMobilePaired();

Q_SIGNALS:
    void stepChanged();
    void languageChanged();
    void isDarkChanged();
    void phonePairedChanged();
    void connectLaterChanged();
    void signInModeChanged();
    void busyChanged();
    void finishingChanged();
    void errorChanged();
    void pairingCodeChanged();
    void loadingCodeChanged();
    void formChanged();
    void primaryChanged();
    void appearanceNoticeVisibleChanged();
    // After the after-authentication steps reached the ready page.
    void authenticated();

private:
    // Selects two things together in signInWithProvider: the service to call and the function that
    // turns its failure into a VelstromError.
    enum class Provider { google, discord };

    void bootstrap();
    // The rules should be given this result and not m_form directly, because the current step,
    // mode and pairing flags are kept in members of the flow.
    OnboardingFormState formState() const;
    QCoro::Task<> signInWithProvider(Provider provider);
    // The attempt is taken by value so that its captures live in this coroutine's frame while it
    // is suspended. errorFor is a plain function pointer and so cannot carry a reference to the
    // flow.
    QCoro::Task<> runSignIn(
        std::function<QCoro::Task<>()> attempt, VelstromError (*errorFor)(const std::exception_ptr &));
    // The result says whether the failure was dealt with here, not whether the user got in. On
    // true the caller must leave the banner alone.
    QCoro::Task<bool> tryMfa(std::exception_ptr failure);
    // Reached from two places, a direct sign-in and a resolved second factor, so anything added
    // here applies to both.
    QCoro::Task<> afterAuthSuccess();
    void startMobilePoll();
    void startCodeTick();
    void tickCode();
    void setStep(int step);
    // Passing nullopt clears the banner; runSignIn does this before each attempt.
    void setError(std::optional<VelstromError> error);
    void setBusy(bool busy);
    void setFinishing(bool finishing);
    void setLoadingCode(bool loading);
    void setPhonePaired(bool paired);
    void setConnectLater(bool later);
    void setSignInMode(bool signIn);
    void setPairingCode(std::optional<DesktopPairingCode> code);
    void openWebsitePage(const QString &path);
    void run(QCoro::Task<> task);

    Deps m_deps;
    // May be empty, in which case finishing still stores the flag and simply skips the call.
    std::function<void()> m_onFinished;
    bool m_authOnly;
    Options m_options;
    MfaChallengeBridge *m_prompt;

    int m_step = 0;
    QString m_language;
    bool m_phonePaired = false;
    bool m_connectLater = false;
    bool m_signInMode = false;
    // Covers the whole attempt, including the second-factor challenge and the steps after a
    // sign-in, not just the first request.
    bool m_busy = false;
    // Also the re-entry guard of finishOnboarding, so it must be set before that coroutine first
    // suspends.
    bool m_finishing = false;
    bool m_loadingCode = false;
    bool m_appearanceNotice = false;
    bool m_darkShown = true;
    std::optional<VelstromError> m_error;
    std::optional<DesktopPairingCode> m_pairingCode;
    // The text accessors read name, email, password and confirm from here. The struct has step and
    // flag fields as well, but step(), signInMode(), phonePaired() and connectLater() answer from
    // the separate members above.
    OnboardingFormState m_form;
    // Both timers are members by value, so they stop when the flow is destroyed and cannot fire
    // into a dead object.
    QTimer m_codeTick;
    QTimer m_mobilePoll;
};

} // namespace velstrom
