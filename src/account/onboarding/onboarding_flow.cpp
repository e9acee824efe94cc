/*
 * Runs a setup flow in pages, with the current page in m_step and the typed text in m_form.
 * goToPage changes the page and starts or stops the work of the phone page, while primary picks
 * the action of the main button for the current page. Asynchronous steps are coroutines started
 * through run, which logs standard exceptions that escape them. Two timers support the phone page:
 * one looks for a newly paired phone, the other counts the pairing code down. The setters signal
 * changes, and those that affect the main button also lead to primaryChanged.
 */
#include "account/onboarding/onboarding_flow.h"

#include "account/device_registry_service.h"
#include "account/onboarding/mfa_challenge_bridge.h"
#include "account/signin/external_browser.h"
#include "core/l10n/velstrom_locale.h"
#include "core/l10n/velstrom_strings.h"
#include "core/preferences.h"
#include "ui/velstrom_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace velstrom {

namespace {

Q_LOGGING_CATEGORY(lcOnboarding, "velstrom.onboarding", QtWarningMsg)

} // namespace

OnboardingFlow::OnboardingFlow(
    Deps deps, std::function<void()> onFinished, bool authOnly, Options options, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_onFinished(std::move(onFinished))
    , m_authOnly(authOnly)
    , m_options(options)
    , m_prompt(new MfaChallengeBridge(this))
{
    // The authOnly flow opens straight on the account page in sign-in mode; the full flow starts
    // at page 0 in the other mode.
    m_step = authOnly ? OnboardingRules::accountPage : 0;
    m_signInMode = authOnly;
    m_codeTick.setInterval(m_options.codeTick);
    m_mobilePoll.setInterval(m_options.mobilePoll);
    connect(&m_codeTick, &QTimer::timeout, this, &OnboardingFlow::tickCode);
    connect(&m_mobilePoll, &QTimer::timeout, this, [this] { run(checkMobilePaired()); });
    // The main button depends on several values. Forwarding their signals here means a setter has
    // to announce only its own change.
    connect(this, &OnboardingFlow::stepChanged, this, &OnboardingFlow::primaryChanged);
    connect(this, &OnboardingFlow::formChanged, this, &OnboardingFlow::primaryChanged);
    connect(this, &OnboardingFlow::signInModeChanged, this, &OnboardingFlow::primaryChanged);
    connect(this, &OnboardingFlow::phonePairedChanged, this, &OnboardingFlow::primaryChanged);
    connect(this, &OnboardingFlow::connectLaterChanged, this, &OnboardingFlow::primaryChanged);
    if (m_deps.locale) {
        connect(m_deps.locale, &VelstromLocale::localeChanged, this, [this](const QString &code) {
            const QString language = OnboardingRules::canonicalLanguage(code);
            // setLanguage stores the language before it calls the locale, so a signal coming back
            // from that call finds no difference and is not announced twice.
            if (language != m_language) {
                m_language = language;
                Q_EMIT languageChanged();
            }
        });
    }
    bootstrap();
}

OnboardingFlow::OnboardingFlow(Deps deps, std::function<void()> onFinished, bool authOnly, QObject *parent)
    : OnboardingFlow(std::move(deps), std::move(onFinished), authOnly, Options {}, parent)
{
}

OnboardingFlow::~OnboardingFlow() = default;

// Runs from the constructor and fills the members directly without signals, since no view can be
// bound to the object yet.
void OnboardingFlow::bootstrap()
{
    if (m_deps.locale) {
        m_deps.locale->load();
        m_language = OnboardingRules::canonicalLanguage(m_deps.locale->locale());
    } else {
        m_language = OnboardingRules::canonicalLanguage(VelstromStrings::currentLanguage());
    }
    if (m_deps.prefs)
        m_form.name = m_deps.prefs->string(userNameKey).value_or(QString());
    // Without an isDark callback the flow assumes dark.
    m_darkShown = m_deps.isDark ? m_deps.isDark() : true;
}

OnboardingFormState OnboardingFlow::formState() const
{
    // m_form is kept up to date only for the typed fields. The step, the mode and the phone flags
    // live in their own members and are merged in here, so read the state through this method.
    OnboardingFormState state = m_form;
    state.step = m_step;
    state.signInMode = m_signInMode;
    state.phonePaired = m_phonePaired;
    state.connectLater = m_connectLater;
    return state;
}

bool OnboardingFlow::isDark() const
{
    return m_darkShown;
}

void OnboardingFlow::setName(const QString &value)
{
    // Writing the same text back emits nothing, which keeps a two-way bound field from triggering
    // itself.
    if (m_form.name == value)
        return;
    m_form.name = value;
    Q_EMIT formChanged();
}

void OnboardingFlow::setEmail(const QString &value)
{
    if (m_form.email == value)
        return;
    m_form.email = value;
    Q_EMIT formChanged();
}

void OnboardingFlow::setPassword(const QString &value)
{
    if (m_form.password == value)
        return;
    m_form.password = value;
    Q_EMIT formChanged();
}

void OnboardingFlow::setConfirm(const QString &value)
{
    if (m_form.confirm == value)
        return;
    m_form.confirm = value;
    Q_EMIT formChanged();
}

QString OnboardingFlow::readyTitleKey() const
{
    // A name made only of blanks counts as no name, so the title is the one without it.
    return m_form.name.trimmed().isEmpty() ? QStringLiteral("ob_ready_title") : QStringLiteral("ob_ready_title_named");
}

QString OnboardingFlow::readyBodyKey() const
{
    if (!m_phonePaired)
        return QStringLiteral("ob_ready_body_desktop_no_pc");
    // The string tables do not carry this text yet; the phone page's paired
    // text says the same rather than showing a bare key.
    const QString key = QStringLiteral("ob_ready_body_desktop_paired");
    // Getting the key itself back from tr() is taken as the sign that the text is missing.
    return VelstromStrings::current().tr(key) != key ? key : QStringLiteral("phone_paired_desktop_body");
}

void OnboardingFlow::goToPage(int page)
{
    // A page number outside the range is ignored, and the current page with its error stays.
    if (page < 0 || page >= OnboardingRules::pageCount)
        return;
    setStep(page);
    // An error belongs to the page it arose on, so it is cleared on a page change.
    setError(std::nullopt);
    if (page == OnboardingRules::phonePage) {
        run(loadDesktopPairingCode(false));
        startMobilePoll();
    } else {
        // The registry is polled only while the phone page is open.
        m_mobilePoll.stop();
    }
}

void OnboardingFlow::back()
{
    if (m_step > 0)
        goToPage(m_step - 1);
}

void OnboardingFlow::skip()
{
    // Skipping leads to the account page with sign-in mode off, whatever was chosen there before.
    setSignInMode(false);
    goToPage(OnboardingRules::accountPage);
}

void OnboardingFlow::primary()
{
    // Besides the button's own condition this checks for running work, so a second press cannot
    // start the same step twice.
    if (!primaryEnabled() || m_busy || m_finishing)
        return;
    switch (m_step) {
    case OnboardingRules::namePage:
        // The name is saved on leaving the page, not on each edit, and without its outer blanks.
        // bootstrap() reads it back on a later start.
        if (m_deps.prefs)
            m_deps.prefs->setString(userNameKey, m_form.name.trimmed());
        goToPage(m_step + 1);
        break;
    case OnboardingRules::accountPage:
        run(submitEmailAuth());
        break;
    case OnboardingRules::readyPage:
        run(finishOnboarding());
        break;
    default:
        goToPage(m_step + 1);
        break;
    }
}

void OnboardingFlow::secondary()
{
    if (m_step != OnboardingRules::phonePage)
        return;
    // Remembers that the phone was put off; checkMobilePaired takes this back once a phone turns
    // up.
    setConnectLater(true);
    goToPage(OnboardingRules::accountPage);
}

void OnboardingFlow::footer()
{
    // The loading check keeps repeated presses from starting overlapping refreshes.
    if (m_step == OnboardingRules::phonePage && !m_loadingCode)
        run(loadDesktopPairingCode(true));
}

void OnboardingFlow::continueWithGoogle()
{
    if (!m_busy)
        run(signInWithGoogle());
}

void OnboardingFlow::continueWithDiscord()
{
    if (!m_busy)
        run(signInWithDiscord());
}

void OnboardingFlow::toggleMode()
{
    // The mode must not change under a sign-in that is still running.
    if (m_busy)
        return;
    setSignInMode(!m_signInMode);
    setError(std::nullopt);
}

void OnboardingFlow::setAppearance(bool dark)
{
    const bool current = m_deps.isDark ? m_deps.isDark() : m_darkShown;
    // The callback is called only for a real difference, judged by the application's own state
    // when isDark is given. m_darkShown is updated separately below, as it may differ from that
    // state.
    if (dark != current && m_deps.setDark)
        m_deps.setDark(dark);
    if (m_darkShown != dark) {
        m_darkShown = dark;
        Q_EMIT isDarkChanged();
    }
    // The notice appears after a choice even when it matches the current appearance.
    if (!m_appearanceNotice) {
        m_appearanceNotice = true;
        Q_EMIT appearanceNoticeVisibleChanged();
    }
}

void OnboardingFlow::dismissAppearanceNotice()
{
    if (!m_appearanceNotice)
        return;
    m_appearanceNotice = false;
    Q_EMIT appearanceNoticeVisibleChanged();
}

void OnboardingFlow::setLanguage(const QString &code)
{
    const QString language = OnboardingRules::canonicalLanguage(code);
    if (language != m_language) {
        // Stored before the locale is told, so that the handler set up in the constructor sees
        // this language as already known.
        m_language = language;
        Q_EMIT languageChanged();
    }
    if (m_deps.locale)
        m_deps.locale->setLanguage(language);
}

void OnboardingFlow::copyCode()
{
    if (!hasPairingCode())
        return;
    // A supplied copyText callback takes the place of the system clipboard.
    if (m_deps.copyText)
        m_deps.copyText(pairingCodeText());
    else if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(pairingCodeText());
    if (m_deps.toasts)
        m_deps.toasts->info(VelstromStrings::current().tr(QStringLiteral("pairing_code_copied")));
}

void OnboardingFlow::openTerms()
{
    openWebsitePage(QStringLiteral("/terms.html"));
}

void OnboardingFlow::openPrivacy()
{
    openWebsitePage(QStringLiteral("/privacy.html"));
}

void OnboardingFlow::openWebsitePage(const QString &path)
{
    if (!m_deps.browser || !m_deps.websiteOrigin.isValid())
        return;
    QString origin = m_deps.websiteOrigin.toString();
    // The paths begin with a slash, so an origin that ends in one would otherwise give
    // "//terms.html".
    while (origin.endsWith(u'/'))
        origin.chop(1);
    m_deps.browser->open(QUrl(origin + path));
}

QCoro::Task<> OnboardingFlow::loadDesktopPairingCode(bool refresh)
{
    if (!m_deps.pairing)
        co_return;
    // The flow can be gone when the fetch returns; self tells whether its members may still be
    // used.
    QPointer<OnboardingFlow> self(this);
    DesktopPairingService *pairing = m_deps.pairing;
    setLoadingCode(true);
    std::optional<DesktopPairingCode> code;
    try {
        code = co_await pairing->fetch(refresh);
    } catch (const std::exception &error) {
        // A failed fetch only ends the loading state. A code loaded earlier stays, and its
        // countdown goes on.
        qCDebug(lcOnboarding) << "pairing code not loaded:" << error.what();
        if (self)
            setLoadingCode(false);
        co_return;
    }
    if (!self)
        co_return;
    setPairingCode(std::move(code));
    setLoadingCode(false);
    // Starting a running QTimer begins its interval anew, so the loaded code gets a full interval
    // before its first step down.
    startCodeTick();
}

QCoro::Task<> OnboardingFlow::checkMobilePaired()
{
    // Once a phone was found, the poll timer may still fire, but each call ends here without
    // asking the registry.
    if (m_phonePaired || !m_deps.registry)
        co_return;
    QPointer<OnboardingFlow> self(this);
    DeviceRegistryService *registry = m_deps.registry;
    QList<RegisteredDevice> devices;
    try {
        devices = co_await registry->listDevices();
    } catch (const std::exception &error) {
        // A failed read says nothing about the phone, so the flags stay and the next poll tries
        // again.
        qCDebug(lcOnboarding) << "registry not read:" << error.what();
        co_return;
    }
    if (!self)
        co_return;
    const bool anyMobile
        = std::any_of(devices.cbegin(), devices.cend(), [](const RegisteredDevice &row) { return row.isMobile(); });
    if (anyMobile) {
        setPhonePaired(true);
        // A paired phone overrides an earlier choice to connect later.
        setConnectLater(false);
    }
}

void OnboardingFlow::startMobilePoll()
{
    m_mobilePoll.start();
    // The timer fires only after its first interval, so one check is made right away.
    run(checkMobilePaired());
}

void OnboardingFlow::startCodeTick()
{
    m_codeTick.start();
}

void OnboardingFlow::tickCode()
{
    // Counting ends at 0, and ticks without a code do nothing.
    if (!m_pairingCode || m_pairingCode->expiresIn <= 0)
        return;
    // Works on a copy so that setPairingCode finds a difference to announce; 30 becomes 29 and the
    // view is told.
    DesktopPairingCode next = *m_pairingCode;
    next.expiresIn -= 1;
    setPairingCode(std::move(next));
}

void OnboardingFlow::run(QCoro::Task<> task)
{
    // A failure that escapes an action (finishing) leaves the flow where it is.
    auto guarded = [](QCoro::Task<> inner) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (const std::exception &error) {
            qCWarning(lcOnboarding) << "onboarding step failed:" << error.what();
        }
    };
    // The task is moved into the guarded coroutine as a parameter and so lives in its frame. The
    // lambda has no captures, because they would not survive the return from this function.
    QCoro::connect(guarded(std::move(task)), this, [] {});
}

void OnboardingFlow::setStep(int step)
{
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void OnboardingFlow::setError(std::optional<VelstromError> error)
{
    // Only clearing an already empty error is skipped. Setting the same error twice signals both
    // times, so a repeated failure is announced again.
    if (!error && !m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void OnboardingFlow::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void OnboardingFlow::setFinishing(bool finishing)
{
    if (m_finishing == finishing)
        return;
    m_finishing = finishing;
    Q_EMIT finishingChanged();
}

void OnboardingFlow::setLoadingCode(bool loading)
{
    if (m_loadingCode == loading)
        return;
    m_loadingCode = loading;
    Q_EMIT loadingCodeChanged();
}

// The signal also reaches primaryChanged through the constructor's connection, so the main button
// is judged again.
void OnboardingFlow::setPhonePaired(bool paired)
{
    if (m_phonePaired == paired)
        return;
    m_phonePaired = paired;
    Q_EMIT phonePairedChanged();
}

void OnboardingFlow::setConnectLater(bool later)
{
    if (m_connectLater == later)
        return;
    m_connectLater = later;
    Q_EMIT connectLaterChanged();
}

void OnboardingFlow::setSignInMode(bool signIn)
{
    if (m_signInMode == signIn)
        return;
    m_signInMode = signIn;
    Q_EMIT signInModeChanged();
}

void OnboardingFlow::setPairingCode(std::optional<DesktopPairingCode> code)
{
    // A fetch that returns an equal record signals nothing.
    if (m_pairingCode == code)
        return;
    m_pairingCode = std::move(code);
    Q_EMIT pairingCodeChanged();
}

} // namespace velstrom
