#pragma once

// The whole application in the benchmark's own process, signed in as a
// returning user: the real start-up sequence, window and pages, against the
// development cloud and velstrom-agent-sim. Shared by the benchmarks of the
// running shell; include after bench_support.h.

#include "app/account_runtime.h"
#include "app/app_context.h"
#include "app/startup_steps.h"
#include "bench_support.h"
#include "cloud/cloud_account.h"
#include "core/clock.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "desktop/auth_gate.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace velstrom::bench {

// Lets the event loop run for `ms` without polling of our own.
inline void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        idleFor(50);
    }
    return true;
}

class SignedInApp {
public:
    SignedInApp()
        : m_cloud(testing::DevCloudProcess::defaultProgram())
    {
    }
    ~SignedInApp()
    {
        state.engine.reset(); // views go before the services they bind to
        m_sim.kill();
        m_sim.waitForFinished(3000);
    }

    // Starts the cloud, the simulator (with `simArguments`) and the
    // application, and signs up a new account; false with `error()` set when
    // any of it fails.
    bool start(const QStringList &simArguments, const QString &accountPrefix)
    {
        if (!m_cloud.start())
            return failed(QStringLiteral("velstrom-devcloud did not start"));
        const QString agentBase = startSimulator(m_sim, simArguments);
        if (agentBase.isEmpty())
            return failed(QStringLiteral("velstrom-agent-sim did not start"));
        qputenv("VELSTROM_INSTANCE_NAME",
            QByteArrayLiteral("velstrom-bench-") + QByteArray::number(QCoreApplication::applicationPid()));

        DeploymentSettings deployment = DeploymentSettings::compiledDefaults();
        deployment.appOrigin = QUrl(m_cloud.origin());
        deployment.cloud.emulatorOrigin = QUrl(m_cloud.origin());
        deployment.relayOrigin = QUrl(QStringLiteral("http://127.0.0.1:9"));
        deployment.localAgentBase = QUrl(agentBase);
        const QString prefsPath = m_home.filePath(QStringLiteral("velstrom.ini"));
        {
            // A returning user: the onboarding was completed on an earlier start.
            Preferences prefs(prefsPath);
            prefs.setBool(AuthGate::onboardingCompleteKey, true);
        }
        state.makeContext = [prefsPath, deployment](DeploymentSettings) {
            AppContext::Platform platform;
            platform.preferences = std::make_unique<Preferences>(prefsPath);
            platform.secrets = std::make_unique<MemorySecretStore>();
            platform.clock = std::make_unique<SystemClock>();
            return std::make_unique<AppContext>(deployment, std::move(platform));
        };
        m_sequence = buildStartupSequence(state);
        const StartupSequence::Outcome outcome = testing::runTask(m_sequence.run(), 30000);
        if (!outcome.completed)
            return failed(outcome.failedStep + QStringLiteral(": ") + outcome.error);
        window = qobject_cast<QQuickWindow *>(state.engine->rootObjects().constFirst());
        window->show();

        // Sign in as the sign-in page would; the gate then shows the shell on home.
        email = QStringLiteral("%1-%2@example.com").arg(accountPrefix).arg(QDateTime::currentMSecsSinceEpoch());
        testing::runTask(state.context->account().signUp(email, QStringLiteral("quiet-minute")));
        AuthGate &gate = state.account->gate();
        if (!waitFor([&] { return gate.content() == QStringLiteral("signedIn"); }, 20000))
            return failed(QStringLiteral("the shell did not come up after sign-in"));
        return true;
    }

    QString error() const { return m_error; }

private:
    bool failed(const QString &error)
    {
        m_error = error;
        return false;
    }

    // Declared before the application, so they go after it.
    testing::DevCloudProcess m_cloud;
    QProcess m_sim;
    QTemporaryDir m_home;
    QString m_error;

public:
    StartupState state;
    QQuickWindow *window = nullptr;
    QString email;

private:
    StartupSequence m_sequence; // its steps refer to `state`
};

} // namespace velstrom::bench
