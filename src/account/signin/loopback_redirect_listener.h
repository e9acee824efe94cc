#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

class QTcpSocket;

namespace velstrom {

// The one-shot HTTP listener on 127.0.0.1 that receives the browser's
// redirect at the end of an installed-app OAuth consent. Only a GET of the
// callback path counts; anything else (favicon, probes) gets 404 and the wait
// goes on. Once the redirect is in, the listener stops accepting connections.
class LoopbackRedirectListener final : public QObject {
    Q_OBJECT
public:
    explicit LoopbackRedirectListener(QString callbackPath, QObject *parent = nullptr);
    ~LoopbackRedirectListener() override;

    // Listens on 127.0.0.1 at a free port; false when that is impossible.
    bool listen();
    // http://127.0.0.1:<port><callback path>
    QUrl redirectUri() const;

    bool hasRedirect() const { return m_redirect.has_value(); }
    // The redirect's query items; empty until hasRedirect().
    QUrlQuery redirectQuery() const { return m_redirect.value_or(QUrlQuery()); }

    // Shows the waiting browser tab its closing page. Called once the
    // redirect has been judged; the destructor answers one that was not.
    void answerBrowser(bool finished);

Q_SIGNALS:
    void redirectReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handleRequest(QTcpSocket *socket, const QByteArray &head);
    // Writes a response and closes the connection; the socket outlives this
    // listener until the bytes are out.
    void reply(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &html);

    QString m_callbackPath;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    std::optional<QUrlQuery> m_redirect;
    QPointer<QTcpSocket> m_waitingBrowser; // the tab that sent the redirect, not yet answered
};

} // namespace velstrom
