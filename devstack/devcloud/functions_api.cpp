/*
 * Answers a named function call by passing it through a chain of gates: lookup, method, token,
 * then body. The first gate that fails ends the call with a 404, 405, 401 or 400, so a handler
 * runs only with a verified uid (unless it is anonymous) and a parsed body in its FunctionContext.
 * Immediate and deferred results both leave through envelope(), which turns a FunctionResult into
 * an HttpServerResponse.
 */
#include "functions_api.h"

#include "token_service.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcDevCloudFunctions, "velstrom.devcloud.functions", QtWarningMsg)

namespace velstrom::devcloud {

namespace {
HttpServerResponse envelope(const FunctionResult &result)
{
    if (result.deferred) {
        HttpServerResponse later;
        // Both callbacks are captured by value because the function may reply long after this
        // frame is gone.
        later.deferred = [deferred = result.deferred](const HttpServerReply &reply) {
            deferred([reply](const FunctionResult &done) { reply(HttpServerResponse::json(done.status, done.body)); });
        };
        return later;
    }
    return HttpServerResponse::json(result.status, result.body);
}
} // namespace

FunctionsApi::FunctionsApi(FunctionRegistry &registry, DocumentStore &documents, ObjectStore &objects,
    AccountStore &accounts, TokenService &tokens)
    : m_registry(registry)
    , m_documents(documents)
    , m_objects(objects)
    , m_accounts(accounts)
    , m_tokens(tokens)
{
}

HttpServerResponse FunctionsApi::handle(const QString &name, const HttpServerRequest &request, const QString &origin)
{
    const FunctionSpec *functionSpec = m_registry.find(name);
    if (!functionSpec)
        return envelope(FunctionResult::failure(404, QStringLiteral("Unknown function: ") + name));
    if (request.method != functionSpec->method) {
        HttpServerResponse response = envelope(FunctionResult::failure(
            405, QStringLiteral("Use %1 for %2").arg(QString::fromLatin1(functionSpec->method), name)));
        response.headers.append({"Allow", functionSpec->method});
        return response;
    }
    // Stays empty for anonymous functions, whose Authorization header is not looked at here.
    QString uid;
    if (!functionSpec->anonymous) {
        const TokenService::Verified caller = m_tokens.verifyAuthorization(request.header("Authorization"));
        switch (caller.failure) {
        case TokenService::Failure::None:
            uid = caller.uid;
            break;
        case TokenService::Failure::Missing:
            return envelope(FunctionResult::failure(401, QStringLiteral("Missing authorization token")));
        case TokenService::Failure::Expired:
            return envelope(FunctionResult::failure(401, QStringLiteral("Authorization token expired")));
        // One answer for both, so the caller cannot tell a missing account from a disabled one.
        case TokenService::Failure::UserNotFound:
        case TokenService::Failure::UserDisabled:
            return envelope(FunctionResult::failure(401, QStringLiteral("Account not usable")));
        case TokenService::Failure::Invalid:
            return envelope(FunctionResult::failure(401, QStringLiteral("Invalid authorization token")));
        }
    }
    QJsonObject body;
    if (request.method != "GET") {
        // The cap is 1048576 bytes. Past it readBody() returns a marker that is not JSON, so the
        // call ends in the 400 below. A blank body is accepted and leaves the object empty.
        const QByteArray raw = request.readBody(1 << 20);
        if (!raw.trimmed().isEmpty()) {
            QJsonParseError parseError {};
            const QJsonDocument doc = QJsonDocument::fromJson(raw, &parseError);
            if (parseError.error != QJsonParseError::NoError || !doc.isObject())
                return envelope(FunctionResult::failure(400, QStringLiteral("The request body must be a JSON object")));
            body = doc.object();
        }
    }
    FunctionContext context {request, uid, body, m_documents, m_objects, m_accounts, m_tokens, origin};
    try {
        // The catch covers only what the handler throws during this call; a deferred callback runs
        // after the envelope has been returned.
        return envelope(functionSpec->handler(context));
    } catch (const std::exception &error) {
        qCWarning(lcDevCloudFunctions) << name << "failed:" << error.what();
        return envelope(FunctionResult::failure(500, QStringLiteral("Internal error")));
    }
}

} // namespace velstrom::devcloud
