#pragma once

#include "http_types.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace velstrom {
class Clock;
}

namespace velstrom::devcloud {

class AccountStore;
class DocumentStore;
class ObjectStore;
class TokenService;

// What a backend function may use: the stores, the caller and the request.
struct FunctionContext {
    const HttpServerRequest &request;
    QString uid; // the verified caller; empty for anonymous functions
    QJsonObject body; // the JSON body ({} for GET or an empty body)
    DocumentStore &documents;
    ObjectStore &objects;
    AccountStore &accounts;
    TokenService &tokens;
    QString origin; // "http://127.0.0.1:PORT", for links the function hands out
};

struct FunctionResult;
// Sends a result that was deferred; does nothing once the caller is gone.
using FunctionReply = std::function<void(const FunctionResult &)>;

// The answer in the envelope: {"ok": true, ...} or {"ok": false, "error": text}.
struct FunctionResult {
    int status = 200;
    QJsonObject body;
    // Set for a result that comes later (a function waiting on another
    // service): called with the function that sends it; never calling it
    // leaves the caller waiting.
    std::function<void(FunctionReply)> deferred = nullptr;

    static FunctionResult success(QJsonObject fields = {});
    static FunctionResult failure(int status, const QString &error);
};

struct FunctionSpec {
    QString name;
    QByteArray method = "POST"; // "GET" for the read-only calls
    bool anonymous = false; // true: no ID token is asked for
    std::function<FunctionResult(FunctionContext &)> handler;
};

// Every function at /api/<name>; see README.md for how to add one.
class FunctionRegistry {
public:
    void add(FunctionSpec functionSpec);
    const FunctionSpec *find(const QString &name) const;

private:
    QHash<QString, FunctionSpec> m_functions;
};

// Registers every function of functions/*.cpp (one line per file there).
void registerAllFunctions(FunctionRegistry &registry);

} // namespace velstrom::devcloud
