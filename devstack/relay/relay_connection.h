#pragma once

#include "body_reader.h"
#include "http_head.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

namespace velstrom::relay {

class RelayServer;

// One client connection of the relay. Request and response bodies are piped
// as they arrive, never gathered whole: a side is read only while the other
// side's send queue is short, so a slow peer slows the fast one down.
class RelayConnection : public QObject {
    Q_OBJECT
public:
    RelayConnection(RelayServer *server, QTcpSocket *client);

private:
    enum class Phase { Head, LocalBody, Waiting, Forwarding, Closing };

    void onClientReadable();
    void onClientDisconnected();
    void readHead();
    void route();
    void readLocalBody();
    void handleLocal();
    void startForwarding(const QUrl &base);
    void onUpstreamConnected();
    void onUpstreamGone();
    void pumpRequest();
    void pumpResponse();
    bool readResponseHead();
    void finishResponse();
    void answer(int status, const QJsonObject &body, bool keepAlive = false);
    void fail(int status, const QString &message);
    void closeClient();
    void shutdownWhenFlushed();
    void dropUpstream();

    RelayServer *m_server;
    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    QTimer m_connectTimer;
    QTimer m_lingerTimer;
    Phase m_phase = Phase::Head;
    QByteArray m_in; // client bytes read but not yet used
    HttpHead m_request;
    bool m_keepAlive = true;

    BodyReader m_requestReader;
    QByteArray m_localBody; // a /_relay/ request's body

    QByteArray m_upIn; // upstream bytes read but not yet used
    bool m_upstreamClosed = false;
    bool m_responseHeadSent = false;
    BodyReader m_responseReader;
    bool m_chunkToClient = false;
    bool m_responseDone = false;
};

} // namespace velstrom::relay
