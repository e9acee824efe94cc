/*
 * Builds the services of the development cloud and sends each request to one of them by the first
 * segment of its path. `start` opens the database, creates the services in dependency order, wires
 * the handlers and listens last. A request then passes through `route`, which may answer with an
 * injected fault, and `dispatch`, which picks the service and trims the path to the form that
 * service expects. The body limit is chosen by the same first segment, separately from the
 * routing. Pages registered with `addRoute` are consulted after the built-in paths.
 */
#include "dev_cloud_server.h"

#include "account_api.h"
#include "account_store.h"
#include "app_update_host.h"
#include "database.h"
#include "dev_admin_api.h"
#include "discord_standin.h"
#include "document_store.h"
#include "fault_injector.h"
#include "feedback_api.h"
#include "firestore_api.h"
#include "function_registry.h"
#include "functions_api.h"
#include "index_catalog.h"
#include "oauth_standin.h"
#include "object_store.h"
#include "orvo_chat_standin.h"
#include "storage_api.h"
#include "token_service.h"

namespace velstrom::devcloud {

// Only stores the settings; the services do not exist until start() runs.
DevCloudServer::DevCloudServer(DevCloudOptions options, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(clock)
{
}

DevCloudServer::~DevCloudServer() = default;

// The order matters because the constructors take references to objects made earlier: the database
// comes first, then stores and tokens, then the APIs over them. On failure it returns false with
// *error set.
bool DevCloudServer::start(QString *error)
{
    m_db = std::make_unique<Database>(m_options.dataDir);
    if (!m_db->open(error))
        return false;
    m_accounts = std::make_unique<AccountStore>(*m_db);
    // Takes the account store by reference, so that has to exist by now; the token service is in
    // turn passed to most of the APIs below.
    m_tokens = std::make_unique<TokenService>(
        *m_db, *m_accounts, m_clock, m_options.projectId, m_options.tokenLifetimeSeconds);
    m_documents = std::make_unique<DocumentStore>(*m_db);
    m_indexes = std::make_unique<IndexCatalog>();
    m_faults = std::make_unique<FaultInjector>();
    m_objects = std::make_unique<ObjectStore>(*m_db);
    m_accountApi = std::make_unique<AccountApi>(*m_accounts, *m_tokens, m_clock);
    m_accountApi->setEmailEnumerationProtection(m_options.emailEnumerationProtection);
    m_firestore = std::make_unique<FirestoreApi>(*m_documents, *m_tokens, *m_indexes);
    m_storage = std::make_unique<StorageApi>(*m_db, *m_objects, *m_tokens, m_options.maxUploadBytes);
    m_feedback = std::make_unique<FeedbackApi>(*m_db, m_options.hostedDbKey);
    m_functions = std::make_unique<FunctionRegistry>();
    registerAllFunctions(*m_functions);
    // The sign-in stand-ins keep sessions between calls, so they live here.
    m_discord = std::make_unique<DiscordStandin>(*m_accounts, *m_tokens, m_clock, m_options.discordSessionSeconds);
    registerDiscordFunctions(*m_functions, *m_discord);
    m_oauth = std::make_unique<OAuthStandin>(*m_tokens, m_clock);
    m_orvo = std::make_unique<OrvoChatStandin>(m_options.agentUrl);
    registerOrvoFunctions(*m_functions, *m_orvo);
    addRoute(DiscordStandin::routeSegment(),
        [this](const HttpServerRequest &request) { return m_discord->handlePage(request); });
    addRoute(
        OAuthStandin::routeSegment(), [this](const HttpServerRequest &request) { return m_oauth->handle(request); });
    // Only GET /.well-known/openid-configuration is answered. origin() is called per request since
    // the port is not known until listen() has run, further down.
    addRoute(QStringLiteral(".well-known"), [this](const HttpServerRequest &request) {
        if (request.method == "GET"
            && request.pathSegments()
                == QStringList {QStringLiteral(".well-known"), QStringLiteral("openid-configuration")})
            return m_oauth->discovery(origin());
        return HttpServerResponse::json(404, {{QStringLiteral("error"), QStringLiteral("Not Found")}});
    });
    m_updates = std::make_unique<AppUpdateHost>(m_options.dataDir);
    m_functionsApi = std::make_unique<FunctionsApi>(*m_functions, *m_documents, *m_objects, *m_accounts, *m_tokens);
    m_admin
        = std::make_unique<DevAdminApi>(*m_db, *m_accounts, *m_documents, *m_tokens, m_clock, *m_indexes, *m_faults);

    // Gets the spool folder that Database::open created and emptied, so the database has to be
    // open by now.
    m_http = std::make_unique<HttpServer>(m_db->spoolDir());
    m_http->setVerbose(m_options.verbose);
    m_http->setHandler([this](const HttpServerRequest &request) { return route(request); });
    // The first callback gives the limit from the request head, the second the reply for a body
    // that exceeds it. Both test the path the same way, so a storage client is refused in the form
    // its own service uses.
    m_http->setBodyLimit(
        [this](const HttpServerRequest &head) -> qint64 {
            const QStringList segments = head.pathSegments();
            const bool storage = segments.value(0) == QStringLiteral("firebasestorage.googleapis.com")
                || segments.value(0) == QStringLiteral("v0");
            // Other services get 16 * 1024 * 1024 = 16777216 bytes; storage takes its limit from
            // the configured upload size through StorageApi.
            return storage ? m_storage->bodyLimit() : 16LL * 1024 * 1024;
        },
        [this](const HttpServerRequest &head, qint64) {
            const QStringList segments = head.pathSegments();
            const bool storage = segments.value(0) == QStringLiteral("firebasestorage.googleapis.com")
                || segments.value(0) == QStringLiteral("v0");
            return storage
                ? m_storage->tooLarge()
                : HttpServerResponse::json(413, {{QStringLiteral("error"), QStringLiteral("Request body too large")}});
        });
    // Comes last, so the handler and the services it reaches are in place before a connection can
    // arrive.
    if (!m_http->listen(m_options.port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_options.port);
        return false;
    }
    return true;
}

// Returns 0 until start() has created the HTTP server.
quint16 DevCloudServer::port() const
{
    return m_http ? m_http->port() : 0;
}

QString DevCloudServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// A second handler for the same segment replaces the first. Built-in paths are matched earlier in
// dispatch(), so a handler for updates or _dev would not be called.
void DevCloudServer::addRoute(const QString &firstSegment, HttpServer::Handler handler)
{
    m_extraRoutes.insert(firstSegment, std::move(handler));
}

// Maps the host or short prefix to a service name for the fault injector. Both spellings share a
// name: a fault for firestore applies to /firestore.googleapis.com/... and to /v1/... alike.
HttpServerResponse DevCloudServer::route(const HttpServerRequest &request)
{
    const QStringList segments = request.pathSegments();
    const QString first = segments.value(0);
    QString service;
    if (first == QStringLiteral("identitytoolkit.googleapis.com")
        || first == QStringLiteral("securetoken.googleapis.com"))
        service = QStringLiteral("accounts");
    else if (first == QStringLiteral("firestore.googleapis.com") || first == QStringLiteral("v1"))
        service = QStringLiteral("firestore");
    else if (first == QStringLiteral("firebasestorage.googleapis.com") || first == QStringLiteral("v0"))
        service = QStringLiteral("storage");
    else if (first == QStringLiteral("api"))
        service = QStringLiteral("functions");
    // Paths without a service name, _dev among them, skip the injector, so faults can still be
    // cleared through the admin endpoint while they are active.
    if (!service.isEmpty()) {
        if (auto fault = m_faults->take(service, request))
            return *fault;
    }
    return dispatch(request);
}

// The tests run top to bottom and the first match wins, so narrower paths have to stand above
// wider ones with the same first segment.
HttpServerResponse DevCloudServer::dispatch(const HttpServerRequest &request)
{
    const QStringList segments = request.pathSegments();
    const QString first = segments.value(0);
    const QStringList rest = segments.mid(1);
    if (first == QStringLiteral("identitytoolkit.googleapis.com"))
        return m_accountApi->handleIdentityToolkit(rest, request);
    if (first == QStringLiteral("securetoken.googleapis.com"))
        return m_accountApi->handleSecureToken(rest, request);
    if (first == QStringLiteral("firestore.googleapis.com"))
        return m_firestore->handle(rest, request);
    // Passes all segments, not `rest`: /firestore.googleapis.com/v1/projects/p loses its host and
    // becomes v1, projects, p, which is what /v1/projects/p already is. The v0 form of storage
    // below works the same way.
    if (first == QStringLiteral("v1") && segments.value(1) == QStringLiteral("projects"))
        return m_firestore->handle(segments, request); // the emulator's short form
    if (first == QStringLiteral("firebasestorage.googleapis.com"))
        return m_storage->handle(rest, request);
    if (first == QStringLiteral("v0"))
        return m_storage->handle(segments, request);
    if (first == QStringLiteral("rest") && segments.value(1) == QStringLiteral("v1"))
        return m_feedback->handle(segments.mid(2), request);
    // Exactly two segments are needed: /api/name reaches the functions, while /api and
    // /api/name/more fall through.
    if (first == QStringLiteral("api") && segments.size() == 2)
        return m_functionsApi->handle(segments.at(1), request, origin());
    if (first == QStringLiteral("app_version.json") && rest.isEmpty())
        return m_updates->manifest(request);
    if (first == QStringLiteral("updates"))
        return m_updates->installer(rest, request);
    // This and the orvo test must precede the general _dev branch, which would otherwise take
    // their requests and answer 404.
    if (first == QStringLiteral("_dev") && rest.value(0) == QStringLiteral("appUpdate"))
        return m_updates->handleAdmin(rest.mid(1), request);
    if (first == QStringLiteral("_dev") && rest == QStringList {QStringLiteral("orvo")})
        return m_orvo->handleAdmin(request);
    if (first == QStringLiteral("_dev"))
        return m_admin->handle(rest, request);
    if (const auto extra = m_extraRoutes.constFind(first); extra != m_extraRoutes.constEnd())
        return (*extra)(request);
    if (first.isEmpty() && request.method == "GET")
        return HttpServerResponse::text(200, "velstrom-devcloud\n");
    // Nothing matched: the reply is an HTML page naming the decoded path, unlike the JSON errors
    // of the other branches.
    return FaultInjector::htmlPage(404, percentDecode(request.rawPath, false));
}

} // namespace velstrom::devcloud
