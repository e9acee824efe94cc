/*
 * Gives handlers decoded views of a raw request and short ways to build responses. The request
 * keeps its path and query undecoded, and the accessors split first and decode afterwards, so an
 * escaped '/', '&' or '=' stays part of its value. Query lookups parse the string anew on each
 * call, and readBody() hides whether the body is in memory or in a spool file.
 */
#include "http_types.h"

#include <QFile>
#include <QJsonDocument>

namespace velstrom::devcloud {

QString percentDecode(const QByteArray &raw, bool plusIsSpace)
{
    QByteArray bytes = raw;
    // Done before percent-decoding so that an escaped plus survives: "a+b%2Bc" becomes "a b+c".
    if (plusIsSpace)
        bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// The first match wins. A missing header and an empty one both give an empty result; hasHeader()
// tells them apart.
QByteArray HttpServerRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpServerRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> HttpServerRequest::queryItems() const
{
    QList<QPair<QString, QString>> items;
    if (rawQuery.isEmpty())
        return items;
    for (const QByteArray &pair : rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        // "a=1&&b&c=x=y" gives (a, 1), (b, empty) and (c, x=y): empty pairs are skipped and only
        // the first '=' splits.
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        items.append({percentDecode(key, true), percentDecode(value, true)});
    }
    return items;
}

// Returns the first value of a repeated key; queryValues() returns them all in order.
QString HttpServerRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : queryItems()) {
        if (key == name)
            return value;
    }
    return {};
}

QStringList HttpServerRequest::queryValues(const QString &name) const
{
    QStringList values;
    for (const auto &[key, value] : queryItems()) {
        if (key == name)
            values.append(value);
    }
    return values;
}

bool HttpServerRequest::hasQueryItem(const QString &name) const
{
    for (const auto &item : queryItems()) {
        if (item.first == name)
            return true;
    }
    return false;
}

QStringList HttpServerRequest::pathSegments() const
{
    QStringList segments;
    const QList<QByteArray> parts = rawPath.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Only the empty part before the leading slash is dropped. "/a%2Fb/" gives "a/b" and an
        // empty last segment, so a trailing slash remains visible.
        if (i == 0 && parts.at(i).isEmpty())
            continue;
        segments.append(percentDecode(parts.at(i), false));
    }
    return segments;
}

QByteArray HttpServerRequest::readBody(qint64 cap) const
{
    static const QByteArray oversized("\x01body over the limit\x01");
    // The cap is checked before the file is opened, so an oversized body is never loaded. Callers
    // get a marker instead of an error, and it fails to parse as JSON.
    if (bodySize > cap)
        return oversized;
    if (bodyFile.isEmpty())
        return body;
    QFile file(bodyFile);
    if (!file.open(QIODevice::ReadOnly))
        return oversized;
    return file.readAll();
}

HttpServerResponse HttpServerResponse::json(int status, const QJsonObject &object)
{
    return jsonBytes(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Sends the bytes as given, without checking that they are valid JSON.
HttpServerResponse HttpServerResponse::jsonBytes(int status, const QByteArray &json)
{
    HttpServerResponse response;
    response.status = status;
    response.body = json;
    return response;
}

HttpServerResponse HttpServerResponse::text(int status, const QByteArray &text, const QByteArray &contentType)
{
    HttpServerResponse response;
    response.status = status;
    response.body = text;
    response.contentType = contentType;
    return response;
}

HttpServerResponse HttpServerResponse::empty(int status)
{
    HttpServerResponse response;
    response.status = status;
    // An empty type makes the server leave out the Content-Type header.
    response.contentType.clear();
    return response;
}

} // namespace velstrom::devcloud
