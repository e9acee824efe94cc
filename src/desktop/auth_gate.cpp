/*
 * Chooses what the main window shows: a boot screen, the onboarding or sign-in flow, or the
 * signed-in content. Account changes and the end of onboarding go through onAuthChanged(), which
 * starts or stops the per-user services and then calls update(); profile changes call update()
 * directly. update() derives the content from the onboarding flag, the sign-in state and the
 * loaded profile, so it can be called repeatedly. start() must run first, as the flag is unset
 * until then and the content stays at boot.
 */
#include "desktop/auth_gate.h"

#include "account/post_login_bootstrap.h"
#include "cloud/cloud_account.h"
#include "core/preferences.h"
#include "desktop/desktop_shell.h"
#include "social/profile_service.h"
#include "transfer/transfer_session.h"

#include <QLoggingCategory>
#include <QQmlEngine>

#include <QCoroTask>
#include <QtQml/qqmlextensionplugin.h>

// The signed-in content sits inside the update gate.
Q_IMPORT_QML_PLUGIN(Velstrom_UpdatesPlugin)

namespace velstrom {

namespace {

Q_LOGGING_CATEGORY(lcGate, "velstrom.gate", QtWarningMsg)

AuthGate *g_instance = nullptr;

// Exceptions derived from std::exception end here, so the continuation in requestProfile() still
// runs and clears m_profileLoading.
QCoro::Task<> loadProfileQuietly(ProfileService *profile)
{
    try {
        co_await profile->loadForCurrentUser();
    } catch (const std::exception &error) {
        qCDebug(lcGate) << "profile not loaded:" << error.what();
    }
}

} // namespace

AuthGate::AuthGate(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_transferCode(transferCodeFrom(m_deps.launchUrl))
{
    m_profileRetry.setSingleShot(true);
    m_profileRetry.setInterval(m_deps.profileRetry);
    connect(&m_profileRetry, &QTimer::timeout, this, &AuthGate::requestProfile);
}

AuthGate::~AuthGate()
{
    if (g_instance == this)
        g_instance = nullptr;
    // The flow is a child of the gate; deleting it here destroys it while the gate's members still
    // exist, which ~QObject would not.
    delete m_flow.data();
}

void AuthGate::setInstance(AuthGate *instance)
{
    g_instance = instance;
}

AuthGate *AuthGate::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    // The gate belongs to C++ code, so the QML engine must not delete it. setInstance() has to
    // come before the first use from QML.
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

std::optional<QString> AuthGate::transferCodeFrom(const QUrl &launchUrl)
{
    return TransferSession::codeFromLink(launchUrl);
}

void AuthGate::offerLaunchUrl(const QUrl &link)
{
    std::optional<QString> code = transferCodeFrom(link);
    // A link without a code keeps the pending one, and the same code offered twice emits nothing.
    if (!code || code == m_transferCode)
        return;
    m_transferCode = std::move(code);
    Q_EMIT pendingTransferCodeChanged();
}

void AuthGate::finishTransferJoin()
{
    if (!m_transferCode)
        return;
    m_transferCode.reset();
    Q_EMIT pendingTransferCodeChanged();
}

void AuthGate::start()
{
    m_complete = m_deps.prefs->boolean(onboardingCompleteKey).value_or(false);
    connect(m_deps.account, &CloudAccount::authStateChanged, this, &AuthGate::onAuthChanged);
    if (m_deps.profile)
        connect(m_deps.profile, &ProfileService::profileChanged, this, &AuthGate::update);
    // Applies the account's present state, since a change made before the connection above would
    // not be signalled again.
    onAuthChanged();
}

// Follows the onboarding flag alone, so "auth" covers signed-in and signed-out users; m_content
// tells them apart.
QString AuthGate::state() const
{
    if (!m_complete)
        return QStringLiteral("boot");
    return *m_complete ? QStringLiteral("auth") : QStringLiteral("onboarding");
}

void AuthGate::markOnboardingComplete()
{
    if (m_complete == true)
        return;
    m_complete = true;
    onAuthChanged();
}

void AuthGate::onAuthChanged()
{
    CloudAccount *account = m_deps.account;
    if (m_deps.shell) {
        const QString name = account->displayName().trimmed();
        m_deps.shell->setAccount(name.isEmpty() ? QStringLiteral("User") : name, account->email());
    }
    if (m_complete == true && account->authStateKnown()) {
        if (account->signedIn()) {
            // Repeated signals for the same user do nothing here. A direct switch from one uid to
            // another stops the first user's services before starting the second's.
            if (m_signedInUid != account->uid()) {
                if (!m_signedInUid.isEmpty())
                    leaveSignedIn();
                enterSignedIn(account->uid());
            }
            m_signedOutSeen = false;
        } else if (!m_signedOutSeen) {
            // Runs once per signed-out period, including at start-up when nobody was signed in, so
            // stopListeners may be called without an earlier startListeners.
            leaveSignedIn();
            m_signedOutSeen = true;
        }
    }
    update();
}

void AuthGate::enterSignedIn(const QString &uid)
{
    m_signedInUid = uid;
    if (m_deps.registry) {
        m_bootstrap = std::make_unique<PostLoginBootstrap>(
            m_deps.registry, m_deps.notifications, m_deps.mainWindow ? m_deps.mainWindow() : nullptr);
    }
    if (m_deps.startListeners)
        m_deps.startListeners();
}

void AuthGate::leaveSignedIn()
{
    m_bootstrap.reset();
    m_signedInUid.clear();
    m_profileRetry.stop();
    if (m_deps.stopListeners)
        m_deps.stopListeners();
}

void AuthGate::update()
{
    const QString before = m_lastState;
    CloudAccount *account = m_deps.account;
    if (!m_complete) {
        dropFlow();
        setContent(QStringLiteral("boot"));
    } else if (!*m_complete) {
        showFlow(false);
        setContent(QStringLiteral("flow"));
    } else if (!account->authStateKnown()) {
        dropFlow();
        setContent(QStringLiteral("boot"));
    } else if (!account->signedIn()) {
        showFlow(true);
        setContent(QStringLiteral("flow"));
    } else {
        dropFlow();
        // The uid is compared too, so a profile left from the previous user does not open the
        // content for the next one.
        if (profileLoadedFor(account->uid())) {
            m_profileRetry.stop();
            setContent(QStringLiteral("signedIn"));
        } else {
            setContent(QStringLiteral("boot"));
            // After the boot screen's frame, as the profile holder may still be busy.
            QTimer::singleShot(0, this, &AuthGate::requestProfile);
        }
    }
    m_lastState = state();
    if (m_lastState != before)
        Q_EMIT stateChanged();
}

bool AuthGate::profileLoadedFor(const QString &uid) const
{
    return m_deps.profile && m_deps.profile->profile() && m_deps.profile->profile()->uid == uid;
}

void AuthGate::requestProfile()
{
    CloudAccount *account = m_deps.account;
    // One load runs at a time. If the user changes during it, the check on completion looks at the
    // new uid and arms the retry timer.
    if (!m_deps.profile || m_profileLoading || !account->signedIn() || profileLoadedFor(account->uid()))
        return;
    m_profileLoading = true;
    QCoro::connect(loadProfileQuietly(m_deps.profile), this, [this] {
        m_profileLoading = false;
        CloudAccount *current = m_deps.account;
        // A read that failed with nothing cached is asked again later rather than holding the boot screen forever.
        if (current->signedIn() && !profileLoadedFor(current->uid()))
            m_profileRetry.start();
    });
}

void AuthGate::showFlow(bool authOnly)
{
    // Going from onboarding to sign-in only needs a new flow, so the old one is reused only when
    // the mode matches.
    if (m_flow && m_flowAuthOnly == authOnly)
        return;
    dropFlow();
    if (!m_deps.makeFlow)
        return;
    QPointer<AuthGate> self(this);
    // The callback holds a guarded pointer, so calling it after the gate is gone does nothing.
    QObject *flow = m_deps.makeFlow(authOnly, [self] {
        if (self)
            self->markOnboardingComplete();
    });
    if (!flow)
        return;
    flow->setParent(this);
    m_flow = flow;
    m_flowAuthOnly = authOnly;
    Q_EMIT flowChanged();
}

void AuthGate::dropFlow()
{
    if (!m_flow)
        return;
    // Later: the flow may be the caller (its finishing step ends here).
    m_flow->deleteLater();
    // Cleared at once, so showFlow() can install a successor while the old flow still awaits
    // deletion.
    m_flow = nullptr;
    Q_EMIT flowChanged();
}

void AuthGate::setContent(const QString &content)
{
    if (m_content == content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
}

} // namespace velstrom
