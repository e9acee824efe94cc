#pragma once

#include "agent_directory.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTcpServer>

#include <functional>

namespace velstrom::relay {

// The development relay on 127.0.0.1: agents register their loopback base
// with POST /_relay/register {"agent_id", "base"}; every other request names
// an agent in "X-Velstrom-Agent-Id" and is streamed to it and back.
class RelayServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 8788;
        QString dataDir; // empty: registrations live in memory only
        int probeTimeoutMs = 3000;
        int connectTimeoutMs = 10000;
        // How long a closing connection still takes (and drops) what its
        // client sends, so that its last answer is not reset away.
        int lingerMs = 5000;
    };

    explicit RelayServer(Options options, QObject *parent = nullptr);

    bool listen(QString *error);
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const;
    const AgentDirectory &directory() const { return m_directory; }
    // Client connections not yet gone; each ends when its client goes or the
    // relay closes it.
    int connectionCount() const { return m_connections; }
    int connectTimeoutMs() const { return m_options.connectTimeoutMs; }
    int lingerMs() const { return m_options.lingerMs; }

    // Registers `base` for `agentId` once the base answers GET /ping as that
    // agent; a live agent's registration is not taken over by another base.
    // `done` gets the HTTP status and JSON body of the answer, unless
    // `context` is gone by then.
    using Answer = std::function<void(int status, const QJsonObject &body)>;
    void registerAgent(const QString &agentId, const QUrl &base, QObject *context, Answer done);

private:
    void probe(const QUrl &base, const QString &agentId, QObject *context, std::function<void(bool)> done);

    Options m_options;
    QTcpServer m_server;
    QNetworkAccessManager m_network;
    AgentDirectory m_directory;
    int m_connections = 0;
};

} // namespace velstrom::relay
