/*
 * Wires up what a settings page test needs besides the model under test: preferences at a
 * temporary path, texts, toasts, an HTTP client and an agent client. Later members take pointers
 * to earlier ones, so their declaration order is also the order of construction and must stay. A
 * test passes the address of a running agent, or takes the default, where connections are refused.
 */
#pragma once

#include "agent/agent_api.h"
#include "agent/agent_credentials.h"
#include "core/http_client.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "desktop/settings/desktop_settings_feedback.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "ui/velstrom_toast.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <memory>

namespace velstrom::testing {

class NoCredentials final : public AgentCredentials {
public:
    QCoro::Task<std::optional<QString>> agentToken() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> activeAgentId() override { co_return std::nullopt; }
};

// Preferences, texts and toasts as the pages use them, and an agent client
// aimed at `agentBase` with a relay that refuses.
struct PagesRig {
    Preferences prefs {temporaryPreferencesPath()};
    VelstromLocale locale {&prefs};
    VelstromToast toasts {VelstromToast::Timings {}};
    DesktopSettingsFeedback feedback {&toasts, &locale};
    QNetworkAccessManager network;
    HttpClient http {&network};
    NoCredentials credentials;
    std::unique_ptr<VelstromEnv> env;
    std::unique_ptr<AgentApi> api;

    explicit PagesRig(const QString &agentBase = FakeHttpServer::refusingUrl())
    {
        // Without this, a proxy set on the machine could catch requests meant for local servers.
        network.setProxy(QNetworkProxy::NoProxy);
        toasts.attachHost();
        toasts.setReducedMotion(true);
        env = std::make_unique<VelstromEnv>(
            QUrl(QStringLiteral("https://app.example")), QUrl(FakeHttpServer::refusingUrl()), agentBase);
        api = std::make_unique<AgentApi>(&http, env.get(), &credentials);
    }
};

} // namespace velstrom::testing
