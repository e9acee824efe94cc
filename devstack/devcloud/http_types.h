#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace velstrom::devcloud {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server loop read it. Large bodies are spooled to a file
// in the data folder instead of being held in memory.
struct HttpServerRequest {
    QByteArray method;
    QByteArray target; // raw, as sent
    QByteArray rawPath; // raw (still percent-encoded) path
    QByteArray rawQuery;
    HeaderList headers;
    QByteArray body; // when small
    QString bodyFile; // when spooled; empty otherwise
    qint64 bodySize = 0;
    QHostAddress peer;

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Decoded query items ('+' is a space); repeated names keep their order.
    QList<QPair<QString, QString>> queryItems() const;
    QString queryValue(const QString &name) const;
    QStringList queryValues(const QString &name) const;
    bool hasQueryItem(const QString &name) const;
    // Percent-decoded path segments (an empty leading segment is dropped).
    QStringList pathSegments() const;
    // The whole body in memory. A body over `cap` gives bytes that no JSON or
    // form parser accepts, so an oversized request is refused, never read as empty.
    QByteArray readBody(qint64 cap = 16 << 20) const;
};

struct HttpServerResponse;
// Sends an answer that was deferred; does nothing once the client is gone.
using HttpServerReply = std::function<void(const HttpServerResponse &)>;

struct HttpServerResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    HeaderList headers;
    QString filePath; // when set, the body streams from this file
    // Set for an answer that comes later: the server calls it with the
    // function that sends the answer and holds the connection until then
    // (forever, for a call that stalls).
    std::function<void(HttpServerReply)> deferred = nullptr;

    static HttpServerResponse json(int status, const QJsonObject &object);
    static HttpServerResponse jsonBytes(int status, const QByteArray &json);
    static HttpServerResponse text(
        int status, const QByteArray &text, const QByteArray &contentType = "text/plain; charset=utf-8");
    static HttpServerResponse empty(int status);
};

QString percentDecode(const QByteArray &raw, bool plusIsSpace);

} // namespace velstrom::devcloud
