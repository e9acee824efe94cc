#pragma once

#include "function_registry.h"
#include "http_types.h"

namespace velstrom::devcloud {

// /api/<name>: checks the method, the caller's ID token and the JSON body,
// then runs the registered function and answers in the envelope.
class FunctionsApi {
public:
    FunctionsApi(FunctionRegistry &registry, DocumentStore &documents, ObjectStore &objects, AccountStore &accounts,
        TokenService &tokens);

    HttpServerResponse handle(const QString &name, const HttpServerRequest &request, const QString &origin);

private:
    FunctionRegistry &m_registry;
    DocumentStore &m_documents;
    ObjectStore &m_objects;
    AccountStore &m_accounts;
    TokenService &m_tokens;
};

} // namespace velstrom::devcloud
