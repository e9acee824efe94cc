/*
 * Builds the request targets, project options and replies that tests register on a FakeHttpServer.
 * The options send the cloud services to a single origin, so each path helper puts the service's
 * host name in the first path segment, which keeps the services apart on one server. The helpers
 * repeat the key, project and bucket set in options(); if one side changes alone, requests no
 * longer match the registered routes.
 */
#pragma once

#include "core/deployment_settings.h"
#include "fixtures/fake_http_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Routes of the cloud REST services on a FakeHttpServer used as the emulator origin.
namespace velstrom::testing::cloud {

inline const QString apiKey = QStringLiteral("test-key");

inline CloudProjectOptions options(const QString &origin)
{
    CloudProjectOptions options;
    options.apiKey = apiKey;
    options.projectId = QStringLiteral("demo");
    options.storageBucket = QStringLiteral("demo.appspot.com");
    options.emulatorOrigin = QUrl(origin);
    return options;
}

inline QString accounts(const QString &operation)
{
    return QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:%1?key=%2").arg(operation, apiKey);
}

inline QString mfaFinalize()
{
    return QStringLiteral("/identitytoolkit.googleapis.com/v2/accounts/mfaSignIn:finalize?key=%1").arg(apiKey);
}

inline QString token()
{
    return QStringLiteral("/securetoken.googleapis.com/v1/token?key=%1").arg(apiKey);
}

inline QString firestore(const QString &rest)
{
    return QStringLiteral("/firestore.googleapis.com/v1/projects/demo/databases/(default)/documents") + rest;
}

inline QString storage(const QString &rest)
{
    return QStringLiteral("/firebasestorage.googleapis.com/v0/b/demo.appspot.com/o") + rest;
}

// The status is used both for the HTTP answer and for error.code, so authError("INVALID_CODE")
// answers HTTP 400 with {"error":{"code":400,"message":"INVALID_CODE"}}.
inline FakeHttpServer::Reply authError(const QString &message, int status = 400)
{
    return FakeHttpServer::Reply::json(status,
        {{QStringLiteral("error"),
            QJsonObject {{QStringLiteral("code"), status}, {QStringLiteral("message"), message}}}});
}

inline FakeHttpServer::Reply jsonText(int status, const QByteArray &json)
{
    return FakeHttpServer::Reply::text(status, json, "application/json");
}

} // namespace velstrom::testing::cloud
