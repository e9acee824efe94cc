#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>
#include <memory>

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

// Takes the body of one streamed upload as it arrives, then answers.
class SimUploadSink {
public:
    virtual ~SimUploadSink() = default;
    // False stops the upload with a 400 naming error().
    virtual bool feed(const QByteArray &chunk) = 0;
    virtual QString error() const = 0;
    // The whole body arrived; answer through `respond`, now or later.
    virtual void finish(std::function<void(SimResponse)> respond) = 0;
};

// A small HTTP/1.1 server with keep-alive: enough for the desktop's client and
// curl. A request it cannot parse gets a 400 and the connection is closed.
class SimHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<SimResponse(const SimRequest &)>;
    // Given the head of a request to an upload path, a sink for its body, or
    // nothing and the refusal to send instead.
    using UploadFactory = std::function<std::unique_ptr<SimUploadSink>(const SimRequest &head, SimResponse *refusal)>;

    explicit SimHttpServer(Handler handler, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    // POST bodies to these paths stream to a sink instead of memory, whatever their size.
    void setUploadRoutes(QStringList paths, UploadFactory factory);

private:
    struct Upload {
        std::unique_ptr<SimUploadSink> sink;
        qint64 remaining = 0;
        bool keepAlive = true;
        bool answering = false;
    };

    bool startUpload(QTcpSocket *socket, SimRequest &head, qsizetype headBytes, qint64 length);
    void continueUpload(QTcpSocket *socket);
    void onNewConnection();
    void process(QTcpSocket *socket);
    static void send(QTcpSocket *socket, const SimResponse &response, bool keepAlive);

    QTcpServer m_server;
    Handler m_handler;
    QStringList m_uploadPaths;
    UploadFactory m_uploadFactory;
    QHash<QTcpSocket *, std::shared_ptr<Upload>> m_uploads;
};

} // namespace velstrom::sim
