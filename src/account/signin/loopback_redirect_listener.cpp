/*
 * Runs a small HTTP server on the loopback interface that catches one browser redirect and keeps
 * its query for the sign-in. Bytes gather per socket in m_buffers until the blank line that ends a
 * request head; the head then leaves the map and is either answered 404 or kept as the redirect,
 * with its socket parked in m_waitingBrowser. listen() has to succeed before redirectUri() is
 * read, as the port comes from the running server. The parked tab gets its page from
 * answerBrowser(), at the latest in the destructor.
 */
#include "account/signin/loopback_redirect_listener.h"

#include "account/signin/sign_in_log.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace velstrom {

namespace {
// A redirect's head is a few hundred bytes; anything far larger is not one.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;

QByteArray page(const QString &heading)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Velstrom</title>"
                          "<style>body{font-family:sans-serif;background:#0a0a0b;color:#eee;"
                          "max-width:32em;margin:4em auto;text-align:center}</style></head><body>"
                          "<h1>%1</h1><p>You can close this tab and return to Velstrom.</p></body></html>")
        .arg(heading)
        .toUtf8();
}
} // namespace

LoopbackRedirectListener::LoopbackRedirectListener(QString callbackPath, QObject *parent)
    : QObject(parent)
    , m_callbackPath(std::move(callbackPath))
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackRedirectListener::onNewConnection);
}

LoopbackRedirectListener::~LoopbackRedirectListener()
{
    // Answering first lets reply() detach the parked socket, which would otherwise be deleted as a
    // child before its page is out.
    if (m_waitingBrowser)
        answerBrowser(false);
    // Connections that never sent a request are dropped with the listener.
    const QList<QTcpSocket *> idle = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket *socket : idle) {
        // abort() can emit disconnected at once; cutting the slots first keeps the lambda from
        // running on a listener under destruction.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool LoopbackRedirectListener::listen()
{
    // Port 0 asks the system for any free port.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        qCWarning(lcSignIn) << "cannot listen on the loopback interface:" << m_server.errorString();
        return false;
    }
    return true;
}

QUrl LoopbackRedirectListener::redirectUri() const
{
    QUrl uri;
    uri.setScheme(QStringLiteral("http"));
    uri.setHost(QStringLiteral("127.0.0.1"));
    // serverPort() is 0 unless the server is listening, so take the address after listen() and
    // before the redirect closes the server.
    uri.setPort(m_server.serverPort());
    uri.setPath(m_callbackPath);
    return uri;
}

void LoopbackRedirectListener::onNewConnection()
{
    // One newConnection signal can stand for several queued sockets, so the queue is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Only a socket still collecting its head is deleted here. A parked one is left to
            // answerBrowser(), where reply() finds it disconnected and deletes it.
            if (m_buffers.remove(socket))
                socket->deleteLater();
        });
    }
}

void LoopbackRedirectListener::onReadyRead(QTcpSocket *socket)
{
    // Once a head has been taken, further bytes on that connection find no entry and are ignored.
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    it->append(socket->readAll());
    // A head may arrive in pieces: "GET /callback?co" simply waits for the next readyRead.
    const qsizetype end = it->indexOf("\r\n\r\n");
    if (end < 0) {
        if (it->size() > kMaxHeadBytes) {
            m_buffers.erase(it);
            reply(socket, 431, "Request Header Fields Too Large", page(QStringLiteral("Request too large")));
        }
        return;
    }
    const QByteArray head = it->left(end);
    m_buffers.erase(it);
    handleRequest(socket, head);
}

void LoopbackRedirectListener::handleRequest(QTcpSocket *socket, const QByteArray &head)
{
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    // "GET /callback?code=ab&state=xy HTTP/1.1" gives the path "/callback" and the query
    // "code=ab&state=xy". value() returns an empty array past the end, so a malformed line ends in
    // the 404 below.
    const QList<QByteArray> parts = requestLine.split(' ');
    const QByteArray method = parts.value(0);
    const QByteArray target = parts.value(1);
    const qsizetype mark = target.indexOf('?');
    const QString path = QUrl::fromPercentEncoding(mark < 0 ? target : target.left(mark));

    // Connections accepted before the server closed can still send a request; testing m_redirect
    // keeps the first redirect from being replaced.
    if (method != "GET" || path != m_callbackPath || m_redirect) {
        reply(socket, 404, "Not Found", page(QStringLiteral("Not found")));
        return;
    }
    // Query strings use "+" for a blank, as form encoding does.
    QByteArray query = mark < 0 ? QByteArray() : target.mid(mark + 1);
    // "a+b" becomes "a%20b", while a real plus sign arrives as "%2B" and stays as it is.
    query.replace('+', "%20");
    m_redirect = QUrlQuery(QString::fromLatin1(query));
    m_waitingBrowser = socket;
    // One redirect per sign-in: nothing else may connect from now on.
    m_server.close();
    qCDebug(lcSignIn) << "the browser returned to the loopback listener";
    // Emitted last, because a slot may call answerBrowser() directly and needs the query and the
    // socket in place.
    Q_EMIT redirectReceived();
}

void LoopbackRedirectListener::answerBrowser(bool finished)
{
    QTcpSocket *socket = m_waitingBrowser.data();
    // Cleared before replying, so a second call does nothing.
    m_waitingBrowser.clear();
    if (!socket)
        return;
    reply(socket, 200, "OK", page(finished ? QStringLiteral("Signed in") : QStringLiteral("Sign-in did not finish")));
}

void LoopbackRedirectListener::reply(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &html)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\n";
    response += "Content-Length: " + QByteArray::number(html.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    response += html;
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    // Not our child any more: the page must reach the browser even when the
    // listener goes away right after answering.
    socket->setParent(nullptr);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->write(response);
    // Closing waits until the written bytes are sent; the disconnected signal then deletes the
    // socket.
    socket->disconnectFromHost();
}

} // namespace velstrom
