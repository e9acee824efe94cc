/*
 * Accepts loopback clients for the relay and decides which base URL each agent id points to. Each
 * accepted socket goes to a RelayConnection, which the server afterwards only counts. A
 * registration changes the directory after one successful ping of the claimed base; if the id is
 * already bound to a different base, that one must also fail a ping. Pings finish through the
 * event loop, so the answer to registerAgent comes by callback.
 */
#include "relay_server.h"

#include "relay_connection.h"

#include <QDir>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>

namespace velstrom::relay {

namespace {
// An empty dataDir gives an empty path and leaves the disk alone; "/tmp/r" gives
// "/tmp/r/agents.json", with missing folders created on the way.
QString storePath(const QString &dataDir)
{
    if (dataDir.isEmpty())
        return {};
    QDir().mkpath(dataDir);
    return QDir(dataDir).filePath(QStringLiteral("agents.json"));
}

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}
} // namespace

// m_directory is built from m_options, so m_options must stay declared before it in the class.
RelayServer::RelayServer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_directory(storePath(m_options.dataDir))
{
    // Bases are loopback addresses, which a proxy would resolve to its own machine.
    m_network.setProxy(QNetworkProxy::NoProxy);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting sockets, so the queue is drained.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *connection = new RelayConnection(this, socket);
            ++m_connections;
            // The count falls when the connection object is destroyed, not when its socket closes.
            connect(connection, &QObject::destroyed, this, [this] { --m_connections; });
        }
    });
}

// Writes error only on failure. With port 0 the system picks the port, which port() then reports.
bool RelayServer::listen(QString *error)
{
    // Loopback only: the development relay is never reachable from another machine.
    if (m_server.listen(QHostAddress::LocalHost, m_options.port))
        return true;
    *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(m_options.port).arg(m_server.errorString());
    return false;
}

QString RelayServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// A base path is kept: "/x" is asked at "/x/ping". A timeout, a refused connection or a body that
// is not a JSON object all end as done(false).
void RelayServer::probe(const QUrl &base, const QString &agentId, QObject *context, std::function<void(bool)> done)
{
    QUrl url = base;
    url.setPath(base.path() + QStringLiteral("/ping"));
    QNetworkRequest request(url);
    request.setTransferTimeout(m_options.probeTimeoutMs);
    // A redirect then counts as a status other than 200, so the base has to answer for itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    QPointer<QObject> guard(context);
    connect(reply, &QNetworkReply::finished, this, [reply, agentId, guard, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
        // The context may be destroyed while the request is in flight, and done may refer to it.
        if (guard)
            done(status == 200 && body.value(QStringLiteral("agent_id")).toString() == agentId);
    });
}

void RelayServer::registerAgent(const QString &agentId, const QUrl &base, QObject *context, Answer done)
{
    QPointer<QObject> guard(context);
    probe(base, agentId, context, [this, agentId, base, guard, done](bool answers) {
        if (!answers) {
            done(
                400, failure(QStringLiteral("%1 does not answer GET /ping as agent %2").arg(base.toString(), agentId)));
            return;
        }
        // Looked up after the ping, so registrations made in the meantime are seen.
        const auto current = m_directory.find(agentId);
        const QJsonObject registered {{QStringLiteral("ok"), true}, {QStringLiteral("agent_id"), agentId},
            {QStringLiteral("base"), base.toString()}};
        if (!current || *current == base) {
            m_directory.set(agentId, base);
            done(200, registered);
            return;
        }
        // Someone else claims a registered id: only an agent that is gone gives it up.
        probe(*current, agentId, guard, [this, agentId, base, done, registered, current](bool stillThere) {
            if (stillThere) {
                done(409,
                    failure(
                        QStringLiteral("agent %1 is registered and running at %2").arg(agentId, current->toString())));
                return;
            }
            m_directory.set(agentId, base);
            done(200, registered);
        });
    });
}

} // namespace velstrom::relay
