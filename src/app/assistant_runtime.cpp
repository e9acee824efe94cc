/*
 * Assembles the assistant and ties its model to the shell. The constructor fills the model's
 * dependencies, publishes it to QML, and registers the page under two addresses, one as a shell
 * destination and one as a pushed route. Route changes tell the model whether the pushed page is
 * showing. A voice question waits in the voice object until someone is signed in, then goes to the
 * model, and the route opens if needed.
 */
#include "app/assistant_runtime.h"

#include "agent/pc_data_service.h"
#include "app/app_context.h"
#include "assistant/orvo_chat_store.h"
#include "assistant/orvo_screen_model.h"
#include "assistant/orvo_service.h"
#include "cloud/cloud_account.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_shell.h"

#include <QtQml/qqmlextensionplugin.h>

// Whoever builds the page also brings its QML module along.
Q_IMPORT_QML_PLUGIN(Velstrom_AssistantPlugin)

namespace velstrom {

AssistantRuntime::AssistantRuntime(
    AppContext &context, DesktopShell &shell, SingleInstanceGuard *guard, QString launchQuestion, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_shell(shell)
    , m_channel(std::make_unique<LaunchVoiceChannel>(std::move(launchQuestion), guard))
    , m_store(std::make_unique<OrvoChatStore>(
          &context.preferences(), &context.documents(), &context.account(), &context.clock()))
    , m_service(std::make_unique<OrvoService>(&context.functions(), &context.agentApi()))
    , m_voice(std::make_unique<OrvoVoiceLaunch>(&context.agentIdentity(), &context.mobilePrefs()))
{
    PcDataService *pcData = &context.pcData();
    OrvoScreenModel::Deps deps;
    deps.store = m_store.get();
    deps.service = m_service.get();
    // A callback, so the model sees the stats of the moment it asks rather than those at start-up.
    deps.stats = [pcData] { return pcData->stats(); };
    deps.quests = &context.quests();
    deps.voice = m_voice.get();
    deps.clock = &context.clock();
    m_screen = std::make_unique<OrvoScreenModel>(std::move(deps));
    OrvoScreenModel::setInstance(m_screen.get());
    shell.registerPage(
        DesktopNavId::aiAssistant, QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Assistant/qml/OrvoScreen.qml")));
    shell.registerRoute(
        DesktopShell::assistantRoute, QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Assistant/qml/OrvoPushedPage.qml")));
    // The route may already have changed when the page reports it was left; the check keeps this
    // from closing a different route.
    connect(m_screen.get(), &OrvoScreenModel::pushedPageLeft, &shell, [&shell] {
        if (shell.route() == DesktopShell::assistantRoute)
            shell.closeRoute();
    });
    // The pushed page is shown while its route is open; it is let go only
    // once the page itself is gone.
    connect(&shell, &DesktopShell::routeChanged, this, [this] {
        const bool open = m_shell.route() == DesktopShell::assistantRoute;
        // Moves between two other routes also arrive here; only a change in whether the assistant
        // route is open goes on to the model.
        if (open == m_pushedShown)
            return;
        m_pushedShown = open;
        if (open) {
            m_screen->viewShown(true);
            return;
        }
        // Queued so that it runs after the current handling of the route change. With the model as
        // context, Qt drops the call if the model is destroyed first.
        QMetaObject::invokeMethod(
            m_screen.get(), [screen = m_screen.get()] { screen->viewShown(false); }, Qt::QueuedConnection);
    });
    connect(m_voice.get(), &OrvoVoiceLaunch::pendingQueryChanged, this, &AssistantRuntime::checkVoiceQuestion);
    connect(&context.account(), &CloudAccount::authStateChanged, this, &AssistantRuntime::checkVoiceQuestion);
}

AssistantRuntime::~AssistantRuntime()
{
    OrvoScreenModel::setInstance(nullptr);
}

QCoro::Task<> AssistantRuntime::initVoice()
{
    // The voice object gets a plain pointer; m_channel is declared before m_voice and so outlives
    // it.
    co_await m_voice->init(m_channel.get());
}

void AssistantRuntime::checkVoiceQuestion()
{
    // Runs on a new question and on a sign-in change, whichever comes last. While signed out, the
    // question is not taken, so the later change finds it still waiting.
    if (m_voice->pendingQueryText().trimmed().isEmpty() || !m_context.account().signedIn())
        return;
    const std::optional<QString> question = m_voice->take();
    if (!question)
        return;
    m_screen->ask(*question);
    // Already on the assistant page: the question simply starts there.
    if (m_shell.selectedId() == DesktopNavId::aiAssistant && m_shell.route().isEmpty())
        return;
    m_shell.openRoute(DesktopShell::assistantRoute);
}

} // namespace velstrom
