#include "app/screenshot_tour_run.h"

#include "account/onboarding/onboarding_flow.h"
#include "app/account_runtime.h"
#include "app/app_context.h"
#include "app/automations_runtime.h"
#include "app/devices_runtime.h"
#include "app/notebook_runtime.h"
#include "core/clock.h"
#include "core/l10n/velstrom_locale.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "desktop/screenshot_tour.h"
#include "notebook/cross_notes_store.h"
#include "notebook/notebook_samples.h"
#include "notebook/notebook_shell_model.h"
#include "platform/memory_secret_store.h"
#include "ui/app_language.h"
#include "ui/velstrom_toast.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <exception>

namespace velstrom {

int runScreenshotTour(QApplication &app, const QString &directory)
{
    QTemporaryDir scratch;
    AppContext::Platform platform;
    platform.preferences = std::make_unique<Preferences>(QDir(scratch.path()).filePath(QStringLiteral("tour.ini")));
    platform.secrets = std::make_unique<MemorySecretStore>();
    platform.clock = std::make_unique<SystemClock>();
    AppContext context(DeploymentSettings::compiledDefaults(), std::move(platform));
    context.locale().load();
    AppLanguage::setInstance(&context.appLanguage());
    VelstromToast::setInstance(&context.toasts());

    DesktopRuntime::Inputs inputs;
    inputs.prefs = &context.preferences();
    inputs.clock = &context.clock();
    inputs.locale = &context.locale();
    inputs.toasts = &context.toasts();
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

    // Signed out and without an agent: the pages as a first start shows them.
    OnboardingFlow flow(
        AccountRuntime::flowServices(context, desktop), [] {}, false);

    int code = 0;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ScreenshotTour tour(&engine, &desktop.shell(), &context.locale());
        tour.setOnboardingFlow(&flow);
        auto run = [&]() -> QCoro::Task<> {
            try {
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
        QTimer::singleShot(60000, &app, [] {
            std::fprintf(stderr, "Screenshot tour: timed out\n");
            QCoreApplication::exit(1);
        });
        code = app.exec();
    }
    return code;
}

} // namespace velstrom
