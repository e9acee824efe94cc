#pragma once

#include "http_types.h"

#include <QObject>
#include <QTcpServer>

#include <functional>

namespace velstrom::devcloud {

// A small HTTP/1.1 server on QTcpServer: keep-alive, Content-Length and
// chunked request bodies, bodies over a threshold spooled to disk, responses
// streamed from files. Handlers run synchronously on the event loop.
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpServerResponse(const HttpServerRequest &)>;
    // Decides, from the request head alone, how many body bytes are accepted.
    using BodyLimit = std::function<qint64(const HttpServerRequest &head)>;
    // The answer for a body over its limit; the body is drained, not kept.
    using TooLarge = std::function<HttpServerResponse(const HttpServerRequest &head, qint64 limit)>;

    explicit HttpServer(QString spoolDir, QObject *parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setBodyLimit(BodyLimit limit, TooLarge tooLarge);
    void setVerbose(bool verbose) { m_verbose = verbose; }

private:
    class Connection;
    friend class Connection;

    void onNewConnection();
    HttpServerResponse dispatch(const HttpServerRequest &request);
    void logRequest(const HttpServerRequest &request, int status) const;

    QTcpServer m_server;
    QString m_spoolDir;
    Handler m_handler;
    BodyLimit m_bodyLimit;
    TooLarge m_tooLarge;
    bool m_verbose = false;
};

} // namespace velstrom::devcloud
