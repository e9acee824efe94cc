#pragma once

#include "function_registry.h"
#include "http_types.h"
#include "orvo_responder.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace velstrom::devcloud {

// The backend function "orvoChat" with a deterministic local responder in
// place of the hosted model. Questions about the PC's figures are answered
// from the caller's agent (its "/stats"); `POST /_dev/orvo {"mode"}` makes
// the function fail with a status ("401", "429", "500", "503") or stall
// until "ok" again.
class OrvoChatStandin {
public:
    static QString modelLabel() { return QStringLiteral("Orvo Dev"); }

    // `agentUrl`: where the caller's PC agent answers (loopback only).
    explicit OrvoChatStandin(QUrl agentUrl);

    FunctionResult chat(FunctionContext &context);
    // GET /_dev/orvo: {"mode", "calls"}; POST /_dev/orvo {"mode"}: switches.
    HttpServerResponse handleAdmin(const HttpServerRequest &request);

private:
    FunctionResult failure() const;

    QUrl m_agentUrl;
    QNetworkAccessManager m_network;
    devstack::OrvoMode m_mode;
    QString m_modeName = QStringLiteral("ok");
    int m_calls = 0;
};

void registerOrvoFunctions(FunctionRegistry &registry, OrvoChatStandin &standin);

} // namespace velstrom::devcloud
