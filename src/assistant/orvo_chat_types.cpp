/*
 * Converts chat messages, sources and results to and from JSON without failing on odd input: a
 * missing or mistyped field falls back to a default, and numbers or booleans in text fields are
 * written out through orvoTextOf().
 */
#include "assistant/orvo_chat_types.h"
#include "core/reading.h"

namespace velstrom {

QString orvoTextOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return numberText(value.toDouble());
    return {};
}

QJsonObject OrvoChatMessage::toJson() const
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("text"), text}};
}

OrvoSource OrvoSource::fromJson(const QJsonObject &json)
{
    OrvoSource source;
    const QString title = orvoTextOf(json.value(QStringLiteral("title")));
    const QString uri = orvoTextOf(json.value(QStringLiteral("uri")));
    // A source always gets a visible title: its own, else its address, else the word "Source".
    source.title = !title.isEmpty() ? title : (!uri.isEmpty() ? uri : QStringLiteral("Source"));
    source.uri = uri;
    return source;
}

QJsonObject OrvoSource::toJson() const
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("uri"), uri}};
}

QList<OrvoSource> OrvoSource::listFromJson(const QJsonValue &value)
{
    QList<OrvoSource> sources;
    // toArray() gives an empty array for a value that is no list, so such input yields no sources.
    for (const QJsonValue &entry : value.toArray()) {
        if (entry.isObject())
            sources.append(fromJson(entry.toObject()));
    }
    return sources;
}

QJsonArray OrvoSource::listToJson(const QList<OrvoSource> &sources)
{
    QJsonArray list;
    for (const OrvoSource &source : sources)
        list.append(source.toJson());
    return list;
}

OrvoChatResult OrvoChatResult::fromJson(const QJsonObject &json)
{
    // Takes the first key that is present and not null, even if its text is empty: {"reply": "",
    // "message": "x"} gives the empty reply, while a null reply falls through to "x".
    const auto firstText = [&json](std::initializer_list<const char *> keys) {
        for (const char *key : keys) {
            if (json.contains(QLatin1String(key)) && !json.value(QLatin1String(key)).isNull())
                return orvoTextOf(json.value(QLatin1String(key)));
        }
        return QString();
    };
    OrvoChatResult result;
    // Only a JSON true counts; 1 or "true" reads as false.
    result.ok = json.value(QStringLiteral("ok")) == QJsonValue(true);
    result.reply = firstText({"reply", "message"});
    result.modelLabel = firstText({"model_label", "model"});
    // The test is turned round here, so an answer that leaves the field out counts as configured
    // and only an explicit false does not.
    result.configured = json.value(QStringLiteral("configured")) != QJsonValue(false);
    result.sources = OrvoSource::listFromJson(json.value(QStringLiteral("sources")));
    result.provider = firstText({"provider"});
    result.toolsUsed = json.value(QStringLiteral("tools_used")) == QJsonValue(true);
    result.webSearch = json.value(QStringLiteral("web_search")) == QJsonValue(true);
    return result;
}

OrvoChatResult OrvoChatResult::made(bool ok, const QString &reply, bool configured)
{
    OrvoChatResult result;
    result.ok = ok;
    result.reply = reply;
    result.configured = configured;
    return result;
}

} // namespace velstrom
