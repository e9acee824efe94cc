/*
 * Drives the assistant's screen model through its real service and HTTP client, with only the far
 * end replaced. Text given to type() goes from the model through OrvoService and BackendFunctions
 * to the loopback server, whose scripted reply comes back the same way. The two lists look at that
 * path from its ends: questionsAsked() reads what reached the server, shownTexts() what the model
 * displays.
 */
#pragma once

// The assistant page's model over a scripted cloud assistant on loopback that
// answers "Answer to: <question>" after a delay, a local-only history store
// and a manual clock.
#include "account/onboarding_quests_service.h"
#include "agent/agent_api.h"
#include "assistant/orvo_chat_store.h"
#include "assistant/orvo_screen_model.h"
#include "assistant/orvo_service.h"
#include "cloud/backend_functions.h"
#include "cloud/id_token_source.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "orvo_rig.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace velstrom::testing {

// Supplies a constant token, so the backend client can make its calls without an account or a
// sign-in.
class FixedIdToken final : public IdTokenSource {
public:
    QCoro::Task<std::optional<QString>> idToken() override { co_return QStringLiteral("test-token"); }
};

struct OrvoScreenRig {
    // The reply delay has to stay below the time-outs if an answer is wanted: 60 ms against 1500
    // ms by default. In the initialiser of env the comma operator starts the server first, because
    // its address is needed right after.
    explicit OrvoScreenRig(int replyDelayMs = 60, OrvoService::Options timeouts = OrvoRig::shortTimeouts())
        : env(
            (cloud.listen(), QUrl(cloud.baseUrl())), QUrl(FakeHttpServer::refusingUrl()), FakeHttpServer::refusingUrl())
        , service(&functions, &agent, timeouts)
    {
        // Keeps a proxy configured on the machine from catching the loopback requests.
        network.setProxy(QNetworkProxy::NoProxy);
        cloud.on("POST", QStringLiteral("/api/orvoChat"), [replyDelayMs](const FakeHttpServer::Request &request) {
            const QJsonArray messages = request.json().value(QStringLiteral("messages")).toArray();
            // The request carries the conversation so far, and its last message is the question
            // being asked.
            const QString question = messages.last().toObject().value(QStringLiteral("text")).toString();
            FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(200,
                {{QStringLiteral("ok"), true}, {QStringLiteral("reply"), QStringLiteral("Answer to: ") + question},
                    {QStringLiteral("model_label"), QStringLiteral("Orvo Test")}});
            reply.delayMs = replyDelayMs;
            return reply;
        });
    }

    // One entry per recorded request, in the server's order. It reads the last message of each, so
    // it expects every request to be a chat with at least one message.
    QStringList questionsAsked() const
    {
        QStringList asked;
        for (const FakeHttpServer::Request &request : cloud.requests()) {
            const QJsonArray messages = request.json().value(QStringLiteral("messages")).toArray();
            asked << messages.last().toObject().value(QStringLiteral("text")).toString();
        }
        return asked;
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const QVariant &message : screen.messages())
            texts << message.toMap().value(QStringLiteral("text")).toString();
        return texts;
    }
    // Works like entering text and pressing send. It does not wait for the reply, so several calls
    // in a row can meet a pending question.
    void type(const QString &text)
    {
        screen.setInputText(text);
        screen.send();
    }

    // The order of these members matters: each is built from pointers to earlier ones. Destruction
    // runs backwards, so the screen model goes first and the server last.
    FakeHttpServer cloud;
    QNetworkAccessManager network;
    HttpClient http {&network};
    VelstromEnv env;
    FixedIdToken tokens;
    BackendFunctions functions {&http, &env, &tokens};
    OrvoAgentCredentials credentials;
    AgentApi agent {&http, &env, &credentials};
    OrvoService service;
    Preferences prefs {temporaryPreferencesPath()};
    // A fixed time, so dates and ages derived from it are the same in every run.
    ManualClock clock {QDateTime(QDate(2026, 3, 1), QTime(10, 0))};
    OrvoChatStore store {&prefs, nullptr, nullptr, &clock};
    OnboardingQuestsService quests {&prefs};
    OrvoScreenModel screen {{&store, &service, [] { return QJsonObject(); }, &quests, nullptr, &clock},
        {std::chrono::milliseconds(10), std::chrono::milliseconds(20)}};
};

} // namespace velstrom::testing
