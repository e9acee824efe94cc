/*
 * Keeps one current text and a list of earlier ones in memory, and answers the clipboard requests
 * from them. A set request is checked first and then goes through the same method that other code
 * can call directly, so both keep the history in the same order. Nothing is written to disk.
 */
#include "sim_clipboard.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace velstrom::sim {

namespace {

SimResponse json(int status, const QJsonObject &value)
{
    return {status, QJsonDocument(value).toJson(QJsonDocument::Compact)};
}

SimResponse error(int status, const QString &message)
{
    return json(status, {{QStringLiteral("error"), message}});
}

} // namespace

// With a history of A, B, C, setting C gives C, A, B. The size limit for texts is checked in
// handle(), not here, so direct callers must keep to it themselves.
void SimClipboard::set(const QString &content, const QString &source)
{
    m_content = content;
    // Copying the same text again moves it to the top instead of repeating it.
    for (qsizetype i = m_history.size() - 1; i >= 0; --i) {
        // The loop runs from the end because removeAt() shifts the entries behind it, which are
        // already checked.
        if (m_history.at(i).toObject().value(QLatin1String("content")).toString() == content)
            m_history.removeAt(i);
    }
    m_history.prepend(QJsonObject {{QStringLiteral("content"), content}, {QStringLiteral("source"), source},
        {QStringLiteral("timestamp"), QDateTime::currentDateTime().toString(Qt::ISODate)}});
    while (m_history.size() > maxEntries)
        m_history.removeLast();
}

std::optional<SimResponse> SimClipboard::handle(const SimRequest &request)
{
    const bool get = request.method == "GET";
    if (get && request.path == QLatin1String("/clipboard/get"))
        return json(200, {{QStringLiteral("ok"), true}, {QStringLiteral("content"), m_content}});
    if (get && request.path == QLatin1String("/clipboard/history"))
        return json(200, {{QStringLiteral("entries"), m_history}});
    if (request.method == "POST" && request.path == QLatin1String("/clipboard/set")) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QJsonValue content = body.value(QLatin1String("content"));
        if (!content.isString())
            return error(400, QStringLiteral("\"content\" must be a text"));
        // size() counts UTF-16 units, so most emoji count as two or more.
        if (content.toString().size() > maxChars)
            return error(413, QStringLiteral("\"content\" is longer than %1 characters").arg(maxChars));
        // The default covers a missing or non-text source; the test below covers an empty one.
        const QString source = body.value(QLatin1String("source")).toString(QStringLiteral("phone"));
        set(content.toString(), source.isEmpty() ? QStringLiteral("phone") : source.left(40));
        return json(200, {{QStringLiteral("ok"), true}, {QStringLiteral("entries"), m_history.size()}});
    }
    // Must come after the exact matches. It claims the rest of the prefix, so a GET of
    // "/clipboard/set" is also a 404.
    if (request.path.startsWith(QLatin1String("/clipboard/")))
        return error(404, QStringLiteral("not found"));
    return std::nullopt;
}

} // namespace velstrom::sim
