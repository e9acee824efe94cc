/*
 * Builds JSON error responses in one common shape: the named helpers fix the code and status text
 * and pass them to rpcError(), and arrayFramed() rewraps a finished response.
 */
#include "rpc_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velstrom::devcloud {

HttpServerResponse rpcError(int code, const QString &status, const QString &message)
{
    // The code goes out twice, as the HTTP status and inside the body, and both come from the same
    // argument.
    return HttpServerResponse::json(code,
        {{QStringLiteral("error"),
            QJsonObject {{QStringLiteral("code"), code}, {QStringLiteral("message"), message},
                {QStringLiteral("status"), status}}}});
}

HttpServerResponse invalidArgument(const QString &message)
{
    return rpcError(400, QStringLiteral("INVALID_ARGUMENT"), message);
}

HttpServerResponse permissionDenied()
{
    return rpcError(403, QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Missing or insufficient permissions."));
}

HttpServerResponse unauthenticated()
{
    return rpcError(401, QStringLiteral("UNAUTHENTICATED"),
        QStringLiteral("Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie or "
                       "other valid authentication credential. See "
                       "https://developers.google.com/identity/sign-in/web/devconsole-project."));
}

HttpServerResponse arrayFramed(const HttpServerResponse &error)
{
    // The body is parsed back and wrapped, so {"error":{...}} becomes [{"error":{...}}] with the
    // HTTP status kept. A body that is no JSON object would give [{}].
    const QJsonArray framed {QJsonDocument::fromJson(error.body).object()};
    return HttpServerResponse::jsonBytes(error.status, QJsonDocument(framed).toJson(QJsonDocument::Compact));
}

} // namespace velstrom::devcloud
