#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

namespace velstrom::sim {

struct SimRequest {
    QByteArray method;
    QString path; // decoded path without the query
    QString rawPath; // as sent, without the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct SimResponse;
// Sends an answer that was deferred; does nothing once the client is gone.
using SimReply = std::function<void(const SimResponse &)>;

struct SimResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Set for an answer that comes later (a long-running request): the server
    // calls it with the function that sends the answer, and holds back the
    // connection's next requests until then.
    std::function<void(SimReply)> deferred = nullptr;
};

// A small HTTP/1.1 server with keep-alive: enough for the desktop's client and
// curl. A request it cannot parse gets a 400 and the connection is closed.
class SimHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<SimResponse(const SimRequest &)>;

    explicit SimHttpServer(Handler handler, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

private:
    void onNewConnection();
    void process(QTcpSocket *socket);
    static void send(QTcpSocket *socket, const SimResponse &response, bool keepAlive);

    QTcpServer m_server;
    Handler m_handler;
};

} // namespace velstrom::sim
