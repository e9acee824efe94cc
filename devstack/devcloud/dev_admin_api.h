/*
 * Declares the handler behind the `_dev` routes. It borrows its services by reference, so their
 * owner has to keep them alive as long as this object.
 */
#pragma once

#include "http_types.h"

namespace velstrom {
class Clock;
}

namespace velstrom::devcloud {

class AccountStore;
class Database;
class DocumentStore;
class FaultInjector;
class IndexCatalog;
class TokenService;

// /_dev/...: development shortcuts that skip the rules (loopback callers
// only). Documented in README.md.
class DevAdminApi {
public:
    DevAdminApi(Database &db, AccountStore &accounts, DocumentStore &documents, TokenService &tokens,
        const Clock &clock, IndexCatalog &indexes, FaultInjector &faults);

    // `segments` starts after `_dev`: a request for /_dev/users arrives here as one segment,
    // users.
    HttpServerResponse handle(const QStringList &segments, const HttpServerRequest &request);

private:
    HttpServerResponse createUser(const QJsonObject &body);

    Database &m_db;
    AccountStore &m_accounts;
    DocumentStore &m_documents;
    TokenService &m_tokens;
    const Clock &m_clock;
    IndexCatalog &m_indexes;
    FaultInjector &m_faults;
};

} // namespace velstrom::devcloud
