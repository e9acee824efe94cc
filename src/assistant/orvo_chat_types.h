#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace velstrom {

// One turn sent to the assistant.
struct OrvoChatMessage {
    QString role; // "user" or "assistant"
    QString text;

    QJsonObject toJson() const;
};

// A web source quoted by a reply.
struct OrvoSource {
    QString title;
    QString uri;

    static OrvoSource fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The map entries of a list; anything else gives none.
    static QList<OrvoSource> listFromJson(const QJsonValue &value);
    static QJsonArray listToJson(const QList<OrvoSource> &sources);

    bool operator==(const OrvoSource &) const = default;
};

// The answer of one chat call, from whichever side answered it.
struct OrvoChatResult {
    bool ok = false;
    QString reply;
    QString modelLabel;
    bool configured = true;
    QList<OrvoSource> sources;
    QString provider;
    bool toolsUsed = false;
    bool webSearch = false;

    static OrvoChatResult fromJson(const QJsonObject &json);
    // A result made here rather than read from an answer.
    static OrvoChatResult made(bool ok, const QString &reply, bool configured);
};

// A JSON value as text: strings as they are, numbers and booleans written
// out; maps, lists and null have none.
QString orvoTextOf(const QJsonValue &value);

} // namespace velstrom
