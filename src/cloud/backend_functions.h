#pragma once

#include "core/http_client.h"

#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <optional>

namespace velstrom {

class IdTokenSource;
class VelstromEnv;

// The answer of one backend function call. `called` is false when nobody was
// signed in and the call was not made; `transportError` is set when the call
// failed before an answer arrived (timeout, refused connection).
struct FunctionResult {
    bool called = false;
    int status = 0;
    QJsonObject body; // a body that is not a JSON object reads as {}
    bool bodyIsObject = false; // the answer's body was a JSON object
    QString transportError;

    // Status 200 with "ok" exactly true.
    bool ok() const;
    // The body's "error" text, or the caller's own fallback.
    QString errorOr(const QString &fallback) const;
};

// The backend functions at <app origin>/api/<name>: a JSON envelope, the
// caller's ID token, one attempt per call (plus one with a renewed token
// when the function refuses the first as expired).
class BackendFunctions {
public:
    enum class Method {
        Post, // JSON body with "Content-Type: application/json"
        Get, // no body, no content type
    };
    enum class Auth {
        IdToken, // "Authorization: Bearer <ID token>"; signed-out callers do not call
        None, // sign-in helpers that run before there is an account
    };

    struct Call {
        QString name;
        Method method = Method::Post;
        Auth auth = Auth::IdToken;
        QJsonObject body;
        QUrlQuery query;
        std::optional<std::chrono::milliseconds> timeout; // empty: no bound of our own
    };

    BackendFunctions(HttpClient *http, const VelstromEnv *env, IdTokenSource *tokens);

    QCoro::Task<FunctionResult> call(Call call);

    // The common form: POST a JSON object with the ID token.
    QCoro::Task<FunctionResult> post(QString name, QJsonObject body, std::chrono::milliseconds timeout);

private:
    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QString> token);

    HttpClient *m_http;
    const VelstromEnv *m_env;
    IdTokenSource *m_tokens;
};

} // namespace velstrom
