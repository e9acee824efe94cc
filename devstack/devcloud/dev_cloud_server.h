/*
 * Declares the server's settings and the object that owns its services. Services are held by
 * unique_ptr and created in `start`, so constructing the server opens no file or port. They refer
 * to one another by plain reference, which makes the order of the members part of the design.
 */
#pragma once

#include "http_server.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace velstrom {
class Clock;
}

namespace velstrom::devcloud {

class AccountApi;
class AccountStore;
class Database;
class AppUpdateHost;
class DevAdminApi;
class DiscordStandin;
class DocumentStore;
class FaultInjector;
class FeedbackApi;
class FirestoreApi;
class FunctionRegistry;
class FunctionsApi;
class IndexCatalog;
class OAuthStandin;
class OrvoChatStandin;
class ObjectStore;
class StorageApi;
class TokenService;

// The defaults describe a local setup; durations are in seconds and maxUploadBytes is 100 * 1024 *
// 1024 = 104857600 bytes.
struct DevCloudOptions {
    quint16 port = 8787;
    QString dataDir;
    bool verbose = false;
    int tokenLifetimeSeconds = 3600;
    qint64 maxUploadBytes = 100LL * 1024 * 1024;
    QString projectId = QStringLiteral("velstrom-dev");
    QString hostedDbKey = QStringLiteral("development-anon-key");
    bool emailEnumerationProtection = false;
    int discordSessionSeconds = 600; // how long a Discord sign-in may wait for the browser
    QUrl agentUrl {QStringLiteral("http://127.0.0.1:5000")}; // the PC agent "orvoChat" reads figures from
};

// The whole development cloud on one loopback port: routes
// /<production host>/<path> to the service that speaks that protocol.
class DevCloudServer : public QObject {
    Q_OBJECT
public:
    DevCloudServer(DevCloudOptions options, const Clock &clock, QObject *parent = nullptr);
    // Defined in the .cpp, where the service types are complete; unique_ptr cannot delete the
    // types that are only declared above.
    ~DevCloudServer() override;

    bool start(QString *error);
    quint16 port() const;
    QString origin() const;

    // Extra top-level routes ("/<segment>/...") for stand-in pages added later.
    void addRoute(const QString &firstSegment, HttpServer::Handler handler);

    // These two accessors dereference pointers that start() fills, so they may be called only
    // after it has succeeded.
    AccountApi &accountApi() { return *m_accountApi; }
    FunctionRegistry &functions() { return *m_functions; }

private:
    HttpServerResponse route(const HttpServerRequest &request);
    HttpServerResponse dispatch(const HttpServerRequest &request);

    DevCloudOptions m_options;
    const Clock &m_clock;
    // Members are destroyed in reverse order: the HTTP server goes before the services it calls,
    // and the database, declared ahead of them, outlives them all.
    std::unique_ptr<Database> m_db;
    std::unique_ptr<AccountStore> m_accounts;
    std::unique_ptr<TokenService> m_tokens;
    std::unique_ptr<DocumentStore> m_documents;
    std::unique_ptr<IndexCatalog> m_indexes;
    std::unique_ptr<FaultInjector> m_faults;
    std::unique_ptr<ObjectStore> m_objects;
    std::unique_ptr<AccountApi> m_accountApi;
    std::unique_ptr<FirestoreApi> m_firestore;
    std::unique_ptr<StorageApi> m_storage;
    std::unique_ptr<FeedbackApi> m_feedback;
    std::unique_ptr<FunctionRegistry> m_functions;
    std::unique_ptr<FunctionsApi> m_functionsApi;
    std::unique_ptr<DevAdminApi> m_admin;
    std::unique_ptr<AppUpdateHost> m_updates;
    std::unique_ptr<DiscordStandin> m_discord;
    std::unique_ptr<OAuthStandin> m_oauth;
    std::unique_ptr<OrvoChatStandin> m_orvo;
    std::unique_ptr<HttpServer> m_http;
    // Keyed by first path segment, without slashes.
    QHash<QString, HttpServer::Handler> m_extraRoutes;
};

} // namespace velstrom::devcloud
