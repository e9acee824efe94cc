/*
 * Builds the HTML pages and form handling behind browser sign-in. Field builders escape their own
 * arguments and return fragments, which a caller joins into the body for html(); the submitted
 * form comes back through formFields().
 */
#include "oauth_standin_page.h"

#include "jwt.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace velstrom::devcloud::standin_page {

HttpServerResponse html(int status, const QString &title, const QString &bodyHtml)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the body stays as it
    // is. The title lands in both the title tag and the heading.
    const QString page = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
        "<style>body{font-family:sans-serif;background:#0a0a0b;color:#eee;max-width:32em;margin:3em auto}"
        "label{display:block;margin:.6em 0}input{display:block;width:100%;padding:.3em}"
        "button{margin:1em .5em 0 0;padding:.5em 1.2em}</style></head><body><h1>%1</h1>%2</body></html>")
                             .arg(escape(title), bodyHtml);
    return HttpServerResponse::text(status, page.toUtf8(), "text/html; charset=utf-8");
}

QString escape(const QString &text)
{
    return text.toHtmlEscaped();
}

QString textField(const QString &label, const QString &name, const QString &value)
{
    return QStringLiteral("<label>%1<input type=\"text\" name=\"%2\" value=\"%3\"></label>")
        .arg(escape(label), escape(name), escape(value));
}

QString hiddenField(const QString &name, const QString &value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(escape(name), escape(value));
}

QHash<QString, QString> formFields(const HttpServerRequest &request)
{
    QByteArray raw = request.readBody(64 * 1024);
    // Plus signs must become spaces before percent-decoding: "a%2Bb+c" gives "a+b c", while the
    // reverse order would lose the real plus.
    raw.replace('+', ' ');
    QHash<QString, QString> fields;
    const QUrlQuery query(QString::fromUtf8(raw));
    // A repeated key keeps its last value.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}

// Draws from the operating system's generator; the default 24 bytes become 32 base64url
// characters.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(jwt::base64Url(raw));
}

} // namespace velstrom::devcloud::standin_page
