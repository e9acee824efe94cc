/*
 * Assembles the ordered start-up of the desktop program as coroutine steps that share one
 * StartupState. Early steps create the QML engine, the context and the desktop with its runtimes;
 * later ones load the main window, start the services and arm what waits for the first frame. Each
 * step may rely on what earlier ones left in the state, so their order is part of the design. An
 * exception from a step ends start-up, while the paths for leaving are wired early, as the desktop
 * is created.
 */
#include "app/startup_steps.h"

#include "account/agent_identity_store.h"
#include "account/device_registry_service.h"
#include "agent/embedded_agent_service.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "app/account_runtime.h"
#include "app/app_context.h"
#include "app/app_departure.h"
#include "app/app_info.h"
#include "app/assistant_runtime.h"
#include "app/automations_runtime.h"
#include "app/devices_runtime.h"
#include "app/exit_signal_watcher.h"
#include "app/notebook_runtime.h"
#include "app/overlay_runtime.h"
#include "app/pc_pages_runtime.h"
#include "app/phone_link_runtime.h"
#include "app/settings_runtime.h"
#include "app/social_runtime.h"
#include "app/transfer_runtime.h"
#include "app/transfers_pages_runtime.h"
#include "app/updates_runtime.h"
#include "cloud/cloud_account.h"
#include "core/deployment_settings.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "desktop/auth_gate.h"
#include "desktop/dashboard/dashboard_view_model.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_single_instance.h"
#include "desktop/desktop_splash.h"
#include "desktop/desktop_tray_service.h"
#include "platform/quick_window_host.h"
#include "platform/single_instance_guard.h"
#include "social/profile_service.h"
#include "ui/app_language.h"
#include "ui/idle_garbage_collector.h"
#include "ui/pc_home_appearance_store.h"
#include "ui/toolkit_language.h"
#include "ui/velstrom_toast.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace velstrom {

// Defined here, where the included headers complete the types of the runtimes the state owns;
// destroying them needs that.
StartupState::StartupState() = default;
StartupState::~StartupState() = default;

namespace {

// An empty path selects the compiled defaults. Warnings are printed and do not stop start-up;
// errors thrown while reading the file pass through to the step that called this.
DeploymentSettings loadDeployment(const QString &file)
{
    DeploymentSettings settings
        = file.isEmpty() ? DeploymentSettings::compiledDefaults() : DeploymentSettings::fromFile(file);
    for (const QString &warning : settings.warnings)
        std::fprintf(stderr, "Velstrom: %s\n", qPrintable(warning));
    return settings;
}

// Collects all gaps before throwing, so one start shows the full list. With apiKey and projectId
// empty, the message ends in "missing: api_key, project_id".
void requireCloudOptions(const CloudProjectOptions &cloud)
{
    QStringList missing;
    if (cloud.apiKey.isEmpty())
        missing << QStringLiteral("api_key");
    if (cloud.appId.isEmpty())
        missing << QStringLiteral("app_id");
    if (cloud.projectId.isEmpty())
        missing << QStringLiteral("project_id");
    if (cloud.storageBucket.isEmpty())
        missing << QStringLiteral("storage_bucket");
    if (!missing.isEmpty()) {
        throw std::runtime_error(QStringLiteral("The cloud project options are incomplete; missing: %1")
                                     .arg(missing.join(u", "))
                                     .toStdString());
    }
}

// For bench/shell_startup: the wall-clock times of the splash's first frame
// and of the main window's first frame.
void reportStartupTiming(QQuickWindow *window, DesktopSplash *splash)
{
    // Prints the event name and the time in milliseconds since the epoch, on one line per event.
    const auto report = [](const char *event) {
        std::fprintf(stderr, "velstrom-timing %s %lld\n", event, QDateTime::currentMSecsSinceEpoch());
    };
    // Single-shot, because frameSwapped comes with each frame and just the first one counts.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [report] { report("splash-first-frame"); },
        Qt::SingleShotConnection);
    // The inner connection is made when the splash changes its expanded state, so the time printed
    // belongs to the next frame shown after that change.
    QObject::connect(splash, &DesktopSplash::expandedChanged, window, [window, report] {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [report] { report("main-window"); }, Qt::SingleShotConnection);
    });
}

// What was just typed in a notebook reaches the cloud while the user still can write there.
QCoro::Task<> signOutUser(NotebookRuntime *notebook, DeviceRegistryService *registry)
{
    // Null when sign-out is asked for before the notebook runtime has been built; then there is no
    // text to save and the registry step runs alone.
    if (notebook)
        co_await notebook->beforeSignOut();
    co_await registry->signOutUser();
}

// Gives beforeExit a plain Task<>, whatever leave() itself yields.
QCoro::Task<> leaveQuietly(AppDeparture *departure)
{
    co_await departure->leave();
}

// Every way of leaving goes offline first: the tray's Exit awaits it, a
// termination signal leaves through that same Exit, and the session ending
// (after which the system ends the process at once) waits for it in place.
void wireDeparture(StartupState &state, DesktopRuntime::Inputs &inputs)
{
    // Kept in the state because the callbacks below hold the raw pointer; it has to exist before
    // they are made.
    state.departure = std::make_unique<AppDeparture>(&state.context->deviceRegistry());
    AppDeparture *departure = state.departure.get();
    inputs.beforeExit = [departure] { return leaveQuietly(departure); };
#if QT_CONFIG(sessionmanager)
    // The cast is null for an application without a GUI, which has no session end to wait for.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, departure,
            [departure](QSessionManager &) { departure->leaveAndWait(); });
    }
#endif
    state.exitSignals = std::make_unique<ExitSignalWatcher>();
    // Reads the state when the signal arrives. Before the desktop exists there is no tray to leave
    // through, so the event loop is simply ended; the signal number makes no difference.
    QObject::connect(state.exitSignals.get(), &ExitSignalWatcher::exitRequested, departure, [&state](int) {
        if (state.desktop)
            QCoro::connect(state.desktop->tray().exitApp(), state.desktop.get(), [] {});
        else
            QCoreApplication::quit(); // main() still marks the row offline before returning
    });
}

} // namespace

// Only describes the steps; none runs until run() is awaited. Each lambda captures the state by
// reference, so the state must outlive the sequence. As the steps are coroutines, they also use
// their captures through the stored lambda, which must stay alive until the step has ended.
StartupSequence buildStartupSequence(StartupState &state)
{
    StartupSequence sequence;

    // The alpha default applies to windows created later, so it has to be set before the step that
    // loads the main window.
    sequence.add(QStringLiteral("user-interface bindings"), [&state]() -> QCoro::Task<> {
        // The gaming form's window is see-through around the stats card.
        QQuickWindow::setDefaultAlphaBuffer(true);
        state.engine = std::make_unique<QQmlApplicationEngine>();
        // Must be added before Main.qml is loaded, since the engine looks up imported modules
        // while loading.
        state.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        co_return;
    });

    sequence.add(QStringLiteral("environment"), [&state]() -> QCoro::Task<> {
        // The context comes from a factory in the state, so the caller decides which services the
        // steps run on. The steps after this one dereference it without a check.
        state.context = state.makeContext(loadDeployment(state.deploymentFile));
        Preferences &prefs = state.context->preferences();
        prefs.checkAccess(); // a preference store we cannot use stops start-up
        // Comes after the access check, and before later steps read values such as the local
        // agent's address from the environment.
        state.context->env().loadFromPrefs(prefs);
        co_await state.context->agentIdentity().migratePlainTokens();
    });

    sequence.add(QStringLiteral("cloud"), [&state]() -> QCoro::Task<> {
        // Checked before the account is touched, so incomplete options end start-up with the names
        // of the missing ones and not with a later cloud error.
        requireCloudOptions(state.context->deployment().cloud);
        // The stored session only; the first token request renews it online.
        co_await state.context->account().restoreSession();
    });

    sequence.add(QStringLiteral("window manager"), [&state]() -> QCoro::Task<> {
        AppContext &context = *state.context;
        // The inputs are mostly raw pointers to services of the context, which must therefore
        // outlive the desktop built from them.
        DesktopRuntime::Inputs inputs;
        inputs.prefs = &context.preferences();
        inputs.clock = &context.clock();
        inputs.locale = &context.locale();
        inputs.toasts = &context.toasts();
        inputs.api = &context.agentApi();
        inputs.catalog = &context.pcCatalog();
        inputs.pcData = &context.pcData();
        inputs.agent = &context.embeddedAgent();
        inputs.account = &context.account();
        inputs.documents = &context.documents();
        inputs.files = &context.files();
        inputs.functions = &context.functions();
        inputs.pin = &context.taskbarPin();
        // Derived from the program's own directory and not the working directory: a program in
        // /opt/app looks in /opt/app/assets.
        inputs.assetDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
        inputs.instanceName = qEnvironmentVariable("VELSTROM_INSTANCE_NAME");
        PcHomeAppearanceStore *appearance = &context.appearance();
        inputs.isDark = [appearance] { return appearance->isDark(); };
        PcHomeAppearanceStore::setInstance(appearance);
        DeviceRegistryService *registry = &context.deviceRegistry();
        // The registry already exists and is captured directly. The notebook is built further
        // down, so it is read from the state at the time of the call.
        inputs.signOutUser = [&state, registry] { return signOutUser(state.notebook.get(), registry); };
        // Sets beforeExit on the inputs, so it has to run before they are moved into the desktop.
        wireDeparture(state, inputs);
        // The notebook finishes while its views still exist, then the views go, and last the event
        // loop is told to end. The engine pointer is null from then on, so nothing that runs
        // afterwards may use it.
        inputs.endProcess = [&state] {
            if (state.notebook)
                state.notebook->beforeQuit();
            // Views go before the services they bind to.
            state.engine.reset();
            QCoreApplication::quit();
        };
        state.desktop = std::make_unique<DesktopRuntime>(std::move(inputs));
        // The host keeps one process per user; a later launch only hands over
        // a focus request, before any window of its own appears.
        const QUrl launchUrl = AccountRuntime::launchUrlFrom(QCoreApplication::arguments());
        // The flag is set before the throw, because the exception looks like any other failed
        // step; the flag is how the caller can tell a hand-over from a real failure. The launch
        // address goes along, so the running process can act on it.
        if (!state.desktop->guard().tryBecomePrimary(500, state.askQuestion, launchUrl)) {
            state.handedToRunningInstance = true;
            throw std::runtime_error("Velstrom is already running for this user");
        }
        // Reached just by the primary process, so a second launch builds none of the runtimes
        // below.
        DesktopShell::setInstance(&state.desktop->shell());
        // The order follows the constructor arguments: transfers before social, both before the
        // account, the account before the transfer pages that need its gate, and the overlay
        // before the phone link. Moving a line up could dereference or pass on a null pointer.
        state.pcPages = std::make_unique<PcPagesRuntime>(*state.context, state.desktop->shell(), *state.engine);
        state.transfers = std::make_unique<TransferRuntime>(*state.context);
        state.social = std::make_unique<SocialRuntime>(*state.context, *state.desktop, state.transfers.get());
        state.account = std::make_unique<AccountRuntime>(
            *state.context, *state.desktop, launchUrl, state.transfers.get(), state.social.get());
        state.transfersPages = std::make_unique<TransfersPagesRuntime>(
            *state.context, state.desktop->shell(), *state.transfers, *state.social, &state.account->gate());
        state.devices = std::make_unique<DevicesRuntime>(*state.context, state.desktop->shell());
        state.automations = std::make_unique<AutomationsRuntime>(*state.context, state.desktop->shell());
        state.notebook = std::make_unique<NotebookRuntime>(*state.context, state.desktop->shell());
        state.overlay = std::make_unique<OverlayRuntime>(*state.context, *state.desktop, OverlayRuntime::Options {});
        state.updates = std::make_unique<UpdatesRuntime>(*state.context, UpdatesRuntime::Options {});
        SettingsRuntime::Options settingsOptions;
        UpdatesRuntime *updates = state.updates.get();
        // The settings page calls into the updates runtime through this pointer, so the updates
        // must outlive the settings.
        settingsOptions.checkForUpdates = [updates] { return updates->checkForBetaUpdate(); };
        state.settings = std::make_unique<SettingsRuntime>(*state.context, *state.desktop, settingsOptions);
        state.phoneLink
            = std::make_unique<PhoneLinkRuntime>(*state.context, state.desktop->shell(), state.overlay.get());
        state.assistant = std::make_unique<AssistantRuntime>(
            *state.context, state.desktop->shell(), &state.desktop->guard(), state.askQuestion);
        co_return;
    });
    sequence.add(QStringLiteral("window chrome and splash"), [&state]() -> QCoro::Task<> {
        // Published before Main.qml loads, so the QML finds it from its first binding on. The
        // address is final by now, as the environment step has read the preferences.
        state.appInfo = std::make_unique<AppInfo>(state.context->env().localAgentBase());
        AppInfo::setInstance(state.appInfo.get());
        state.engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/App/qml/Main.qml")));
        // load() reports QML errors on its own and throws nothing; an empty list of root objects
        // is the sign that it failed.
        if (state.engine->rootObjects().isEmpty())
            throw std::runtime_error("The main window could not be created (see the QML errors above)");
        auto *window = qobject_cast<QQuickWindow *>(state.engine->rootObjects().constFirst());
        state.desktop->host().attachWindow(window);
        // The window is its parent and deletes it, so no pointer is kept.
        new IdleGarbageCollector(window, state.engine.get(), {}, window);
        // Connected before the splash is set up in the next call, so a change of its expanded
        // state made there is seen too.
        if (qEnvironmentVariableIsSet("VELSTROM_STARTUP_TIMING"))
            reportStartupTiming(window, &state.desktop->splash());
        initDesktopWindowChrome(state.desktop->splash(), &state.desktop->host(), true);
        co_return;
    });
    sequence.add(QStringLiteral("single instance"), [&state]() -> QCoro::Task<> {
        // Comes after the window step, so the main window is already attached to its host when
        // requests can be handled.
        state.desktop->channel().registerHandler();
        co_return;
    });
    sequence.add(QStringLiteral("tray"), [&state]() -> QCoro::Task<> {
        // Sets up the tray service; the icon itself is installed after the first frame, in the
        // last step.
        state.desktop->tray().init();
        co_return;
    });
    sequence.add(QStringLiteral("embedded agent"), [&state]() -> QCoro::Task<> {
        // Never raises: a missing or failing agent only leaves it not running.
        co_await state.context->embeddedAgent().startIfNeeded();
    });
    sequence.add(QStringLiteral("appearance"), [&state]() -> QCoro::Task<> {
        AppContext &context = *state.context;
        context.preferences().checkAccess(); // a preference store we cannot use stops start-up
        PcHomeAppearanceStore &appearance = context.appearance();
        appearance.load();
        VelstromToast &toasts = context.toasts();
        // Applied once by hand, because load() has already run and the connection below reports
        // just the changes that come after it.
        toasts.setReducedMotion(appearance.reduceMotion());
        QObject::connect(&appearance, &PcHomeAppearanceStore::changed, &toasts,
            [&appearance, &toasts] { toasts.setReducedMotion(appearance.reduceMotion()); });
        co_return;
    });
    sequence.add(QStringLiteral("locale"), [&state]() -> QCoro::Task<> {
        AppContext &context = *state.context;
        context.preferences().checkAccess(); // a preference store we cannot use stops start-up
        context.locale().load();
        // Qt's own texts follow the language; the layout stays left-to-right.
        auto *toolkit = new ToolkitLanguage(state.engine.get(), state.engine.get());
        // The language was loaded before the connection below exists, so the current one is
        // applied here; later changes arrive through the signal.
        toolkit->apply(context.locale().locale());
        QObject::connect(&context.locale(), &VelstromLocale::localeChanged, toolkit, &ToolkitLanguage::apply);
        AppLanguage::setInstance(&context.appLanguage());
        VelstromToast::setInstance(&context.toasts());
        co_return;
    });
    sequence.add(QStringLiteral("user profile"), [&state]() -> QCoro::Task<> {
        // A failed read falls back to the cached profile; signed out it clears.
        co_await state.desktop->profile().loadForCurrentUser();
    });
    sequence.add(QStringLiteral("voice hand-off"), [&state]() -> QCoro::Task<> {
        // Channel errors are swallowed inside: a PC without a voice side has none.
        co_await state.assistant->initVoice();
    });
    sequence.add(QStringLiteral("stats polling"), [&state]() -> QCoro::Task<> {
        // The first poll has a short timeout; only an unreadable cache raises.
        co_await state.context->pcData().startPolling();
    });
    sequence.add(QStringLiteral("catalog polling"), [&state]() -> QCoro::Task<> {
        // The first refresh runs on its own; only an unreadable cache raises.
        co_await state.context->pcCatalog().startPolling();
    });

    // Turns the prepared parts on: the gate first, so the sign-in state is being followed when the
    // shell starts, then the shell, and the dashboard once the interface is marked ready.
    sequence.add(QStringLiteral("application root"), [&state]() -> QCoro::Task<> {
        DesktopShell &shell = state.desktop->shell();
        // The gate follows the account from here on, and keeps the shell's account header current.
        state.account->gate().start();
        shell.start();
        shell.setInterfaceReady();
        state.pcPages->dashboard().start();
        co_return;
    });

    // This step just arms connections and ends at once; their work happens when the window
    // presents a frame. Without a usable window nothing is armed, and start-up still counts as
    // complete.
    sequence.add(QStringLiteral("after first frame"), [&state]() -> QCoro::Task<> {
        auto *window = qobject_cast<QQuickWindow *>(state.engine->rootObjects().constFirst());
        if (!window)
            co_return;
        AppInfo *info = state.appInfo.get();
        // frameSwapped can be emitted on Qt's render thread. Having a receiver object makes Qt
        // deliver the call on that object's own thread, as for the lambda below.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, info, &AppInfo::markFirstFrameShown, Qt::SingleShotConnection);
        // After the first frame: the tray icon, and 3 s later readiness.
        DesktopRuntime *desktop = state.desktop.get();
        QObject::connect(
            window, &QQuickWindow::frameSwapped, desktop,
            [desktop, &state] {
                desktop->tray().installTrayIcon();
                if (state.assistant)
                    state.assistant->checkVoiceQuestion(); // a question that came before the window
                // The desktop is the timer's context, so the call is dropped if the desktop is
                // destroyed within those 3 seconds.
                QTimer::singleShot(3000, desktop, [desktop] { desktop->gate().markReady(); });
            },
            Qt::SingleShotConnection);
    });

    // Step names have spaces, which are replaced so that an event stays one word: "window manager"
    // is printed as "step:window-manager". The time is that of the step's end, and a failing step
    // prints no line.
    if (qEnvironmentVariableIsSet("VELSTROM_STARTUP_TIMING")) {
        sequence.setStepObserver([](const QString &name) {
            const QByteArray event = "step:" + name.toUtf8().replace(' ', '-');
            std::fprintf(stderr, "velstrom-timing %s %lld\n", event.constData(), QDateTime::currentMSecsSinceEpoch());
        });
    }
    return sequence;
}

} // namespace velstrom
