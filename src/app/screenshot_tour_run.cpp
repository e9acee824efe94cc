#include "app/screenshot_tour_run.h"

#include "account/onboarding/onboarding_flow.h"
#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "app/account_runtime.h"
#include "app/app_context.h"
#include "app/assistant_runtime.h"
#include "app/automations_runtime.h"
#include "app/devices_runtime.h"
#include "app/notebook_runtime.h"
#include "app/overlay_runtime.h"
#include "app/pc_pages_runtime.h"
#include "app/phone_link_runtime.h"
#include "app/settings_runtime.h"
#include "app/social_runtime.h"
#include "app/social_tour_samples.h"
#include "app/transfer_runtime.h"
#include "app/transfers_pages_runtime.h"
#include "app/transfers_tour_samples.h"
#include "app/updates_runtime.h"
#include "assistant/orvo_chat_store.h"
#include "assistant/orvo_samples.h"
#include "core/clock.h"
#include "core/l10n/velstrom_locale.h"
#include "desktop/dashboard/dashboard_view_model.h"
#include "desktop/dashboard/linked_phones_source.h"
#include "desktop/dashboard/sessions_view_model.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "desktop/library/catalog_launcher.h"
#include "desktop/screenshot_tour.h"
#include "desktop/settings/feedback_page_model.h"
#include "notebook/cross_notes_store.h"
#include "notebook/notebook_samples.h"
#include "notebook/notebook_shell_model.h"
#include "platform/memory_secret_store.h"
#include "ui/app_language.h"
#include "ui/pc_home_appearance_store.h"
#include "ui/velstrom_toast.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <exception>

namespace velstrom {

namespace {

// Two phones of the account, as the device registry would list them.
class SeededPhones final : public LinkedPhonesSource {
public:
    QCoro::Task<QVariantList> listDevicesForDesktop() override
    {
        co_return QVariantList {QVariantMap {{QStringLiteral("name"), QStringLiteral("Pixel 8 Pro")},
                                    {QStringLiteral("isMobile"), true}, {QStringLiteral("online"), true}},
            QVariantMap {{QStringLiteral("name"), QStringLiteral("iPhone 15")}, {QStringLiteral("isMobile"), true},
                {QStringLiteral("online"), false}}};
    }
};

// The development agent beside the executable, on a free loopback port of
// its own (a running application's agent is never touched); empty when this
// build has none.
QString startTourAgent(QProcess &agent)
{
    const QString program
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("agent/velstrom-agent-sim"));
    if (!QFileInfo::exists(program))
        return {};
    // The positional argument ties the simulator's life to this process.
    agent.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("screenshot-tour")});
    static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && agent.state() != QProcess::NotRunning) {
        agent.waitForReadyRead(100);
        output += agent.readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

// With an agent: a game running and an app launched before it, so the pages
// show a session, a history and an activity feed. Then the pages' first loads.
QCoro::Task<> loadPages(AppContext &context, PcPagesRuntime &pages, bool withAgent)
{
    if (withAgent) {
        try {
            CatalogLauncher &launcher = pages.launcher();
            // Named first: g++ 12 mishandles braced temporaries inside co_await.
            const QJsonObject app {{QStringLiteral("exe"), QStringLiteral("C:/Apps/Spotify/Spotify.exe")}};
            const QJsonObject game {{QStringLiteral("id"), QStringLiteral("1145360")}};
            co_await launcher.launchApp(app);
            co_await launcher.launchGame(game);
            // Two automations for the automations page.
            const QJsonObject evening {{QStringLiteral("name"), QStringLiteral("Gaming evening")},
                {QStringLiteral("description"), QStringLiteral("Wake the PC and start Hades")},
                {QStringLiteral("actions"),
                    QJsonArray {QJsonObject {{QStringLiteral("type"), QStringLiteral("wake")}},
                        QJsonObject {{QStringLiteral("type"), QStringLiteral("wait")}, {QStringLiteral("seconds"), 5}},
                        QJsonObject {{QStringLiteral("type"), QStringLiteral("launch_game")},
                            {QStringLiteral("game_id"), QStringLiteral("1145360")},
                            {QStringLiteral("game_name"), QStringLiteral("Hades")}}}}};
            const QJsonObject bedtime {{QStringLiteral("name"), QStringLiteral("Bedtime")},
                {QStringLiteral("description"), QStringLiteral("Mute, lock and sleep")},
                {QStringLiteral("actions"),
                    QJsonArray {QJsonObject {{QStringLiteral("type"), QStringLiteral("mute")}},
                        QJsonObject {{QStringLiteral("type"), QStringLiteral("lock")}},
                        QJsonObject {{QStringLiteral("type"), QStringLiteral("sleep")}}}}};
            for (const QJsonObject &macro : {evening, bedtime}) {
                const std::optional<QJsonValue> body(macro);
                const std::chrono::milliseconds wait(5000);
                co_await context.agentApi().postFirst(AgentEndpoints::macrosCreate, body, wait);
            }
            // Something the phone copied, for the clipboard page.
            const std::optional<QJsonValue> copied(QJsonObject {{QStringLiteral("content"),
                QStringLiteral(
                    "Meet at the north entrance at 7:30 — bring the HDMI cable and the spare controller.")}});
            co_await context.agentApi().postFirst(
                QStringLiteral("/clipboard/set"), copied, std::chrono::milliseconds(5000));
            co_await context.pcCatalog().refresh(true, true);
            co_await context.pcData().refresh();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "Screenshot tour: the agent could not be prepared: %s\n", error.what());
        }
    }
    co_await pages.dashboard().load(false);
    co_await pages.sessions().load();
}

} // namespace

int runScreenshotTour(QApplication &app, const QString &directory)
{
    QTemporaryDir scratch;
    QProcess agent;
    const QString agentBase = startTourAgent(agent);
    DeploymentSettings deployment = DeploymentSettings::compiledDefaults();
    if (!agentBase.isEmpty())
        deployment.localAgentBase = QUrl(agentBase);
    else
        std::fprintf(stderr, "Screenshot tour: no development agent beside the executable; pages show no PC data\n");

    AppContext::Platform platform;
    platform.preferences = std::make_unique<Preferences>(QDir(scratch.path()).filePath(QStringLiteral("tour.ini")));
    platform.secrets = std::make_unique<MemorySecretStore>();
    platform.clock = std::make_unique<SystemClock>();
    AppContext context(deployment, std::move(platform));
    context.locale().load();
    AppLanguage::setInstance(&context.appLanguage());
    VelstromToast::setInstance(&context.toasts());

    DesktopRuntime::Inputs inputs;
    inputs.prefs = &context.preferences();
    inputs.clock = &context.clock();
    inputs.locale = &context.locale();
    inputs.toasts = &context.toasts();
    inputs.api = &context.agentApi();
    inputs.catalog = &context.pcCatalog();
    inputs.pcData = &context.pcData();
    inputs.account = &context.account();
    inputs.documents = &context.documents();
    inputs.isDark = [] { return true; };
    // Its own socket name: the tour must not meet a running application.
    inputs.instanceName = QStringLiteral("velstrom-tour-%1").arg(QCoreApplication::applicationPid());
    DesktopRuntime desktop(std::move(inputs));
    DesktopShell::setInstance(&desktop.shell());
    desktop.shell().setAccount(QStringLiteral("Alex Morgan"), QStringLiteral("alex.morgan@velstrom.dev"));
    desktop.splash().expandToMain();
    desktop.shell().setInterfaceReady();
    DevicesRuntime devices(context, desktop.shell());
    AutomationsRuntime automations(context, desktop.shell());
    // The notebook page with sample notebooks, a note open in the editor.
    context.preferences().setString(CrossNotesStore::preferenceKey,
        QString::fromUtf8(QJsonDocument(NotebookSamples::notebooks(context.clock().now())).toJson()));
    NotebookRuntime notebook(context, desktop.shell());
    QObject::connect(&desktop.shell(), &DesktopShell::selectedChanged, &notebook, [&desktop, &notebook] {
        if (desktop.shell().selectedId() != DesktopNavId::notes)
            return;
        // After the page counted itself in and loaded.
        QTimer::singleShot(0, &notebook, [&notebook] { notebook.screen().openCard(QStringLiteral("trip-plan")); });
    });
    OverlayRuntime overlay(context, desktop, OverlayRuntime::Options {.globalShortcut = false});
    // The friends page, a public profile and the profile page with sample people.
    SocialRuntime social(context, desktop, nullptr);
    seedSocialForTour(social);
    // Settings, alerts, clipboard, help and feedback; the tour's own autostart folder.
    PcHomeAppearanceStore::setInstance(&context.appearance());
    // The update dialog in each of its states, over the shell.
    UpdatesRuntime updates(context, UpdatesRuntime::Options {});
    SettingsRuntime::Options settingsOptions;
    settingsOptions.checkForUpdates = [&updates] { return updates.checkForBetaUpdate(); };
    SettingsRuntime settings(context, desktop, settingsOptions);
    settings.feedbackPage().setEmail(QStringLiteral("alex.morgan@velstrom.dev"));
    // The transfers page with sample targets, rows being sent and received files; the join screen.
    TransferRuntime transfers(context);
    TransfersPagesRuntime transfersPages(context, desktop.shell(), transfers, social, nullptr);
    seedTransfersForTour(transfersPages);
    // The phone page with two phones; the agent's simulated phone feeds the panels.
    PhoneLinkRuntime phoneLink(context, desktop.shell(), &overlay, PhoneLinkRuntime::tourPhones());
    // The shell follows the overlay setting from here on; without an agent it polls nothing.
    desktop.shell().start();

    // The assistant page with a short history, a reply with sources open.
    context.preferences().setString(
        OrvoChatStore::preferenceKey, QString::fromUtf8(OrvoSamples::history(context.clock().now()).encode()));
    AssistantRuntime assistant(context, desktop.shell(), nullptr, QString());

    // Signed out: the onboarding pages as a first start shows them.
    OnboardingFlow flow(
        AccountRuntime::flowServices(context, desktop), [] {}, false);

    int code = 0;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The real home, sessions, games and apps pages with their view-models.
        SeededPhones phones;
        PcPagesRuntime pages(context, desktop.shell(), engine, &phones);
        ScreenshotTour tour(&engine, &desktop.shell(), &context.locale());
        tour.setOnboardingFlow(&flow);
        tour.setPageSetup([&social, &transfersPages, &phoneLink](const ScreenshotTour::Page &page) {
            setUpSocialTourPage(social, page);
            setUpTransfersTourPage(transfersPages, page);
            if (page.destination == DesktopNavId::phone)
                phoneLink.showForTour(page.variant);
        });
        tour.setStandaloneScreen(QStringLiteral("transfer_join"),
            QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Transfers/qml/TransferJoinScreen.qml")),
            {QStringLiteral("joined"), QStringLiteral("failed")},
            [&transfersPages](const QString &state) { setUpTransferJoinForTour(transfersPages, state); });
        tour.setOverShellScreen(QStringLiteral("update_dialog"),
            QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Updates/qml/BetaUpdateDialog.qml")), UpdatesRuntime::tourStates(),
            [&updates](const QString &state) { updates.setUpTourState(state); });
        tour.setPagesSettled([&pages, &phoneLink, &desktop] {
            return !pages.dashboard().loading() && !pages.sessions().loading()
                && (desktop.shell().selectedId() != DesktopNavId::phone || phoneLink.settledForTour());
        });
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await loadPages(context, pages, !agentBase.isEmpty());
                const QStringList files = co_await tour.run(directory);
                std::printf("Screenshot tour: %lld pictures in %s\n", static_cast<long long>(files.size()),
                    qPrintable(QDir(directory).absolutePath()));
                QCoreApplication::exit(0);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "Screenshot tour failed: %s\n", error.what());
                QCoreApplication::exit(1);
            }
        };
        QTimer::singleShot(0, &app, [&] { QCoro::connect(run(), &app, [] {}); });
        QTimer::singleShot(240000, &app, [] {
            std::fprintf(stderr, "Screenshot tour: timed out\n");
            QCoreApplication::exit(1);
        });
        code = app.exec();
    }
    agent.kill();
    agent.waitForFinished(3000);
    return code;
}

} // namespace velstrom
