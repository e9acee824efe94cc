/*
 * Reads, writes and combines conversation snapshots, the value type that the store keeps locally
 * and in the cloud. Reading tolerates missing or mistyped fields and sorts the conversations
 * newest first, and the helpers in OrvoHistory return new snapshots rather than change their
 * input, apart from the sort, which works in place. Trimming, merging and choosing a new active
 * conversation all lean on two rules: the order follows updatedAt, and a conversation without a
 * user message is not worth keeping.
 */
#include "assistant/orvo_conversation.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace velstrom {

namespace {

QDateTime readTime(const QJsonValue &value, const QDateTime &now)
{
    if (!value.isString())
        return now;
    // Times with milliseconds are tried first, then those without. Text without an offset is read
    // as local time, one with an offset or "Z" is converted to it, and anything unreadable gives
    // the caller's fallback.
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(value.toString(), Qt::ISODate);
    return time.isValid() ? time.toLocalTime() : now;
}

} // namespace

OrvoStoredMessage OrvoStoredMessage::fromJson(const QJsonObject &json)
{
    OrvoStoredMessage message;
    message.isUser = json.value(QStringLiteral("isUser")) == QJsonValue(true);
    message.text = orvoTextOf(json.value(QStringLiteral("text")));
    message.sources = OrvoSource::listFromJson(json.value(QStringLiteral("sources")));
    return message;
}

QJsonObject OrvoStoredMessage::toJson() const
{
    return {{QStringLiteral("isUser"), isUser}, {QStringLiteral("text"), text},
        {QStringLiteral("sources"), OrvoSource::listToJson(sources)}};
}

OrvoConversation OrvoConversation::fromJson(const QJsonObject &json, const QDateTime &now)
{
    OrvoConversation conversation;
    conversation.id = orvoTextOf(json.value(QStringLiteral("id")));
    // Only a missing title becomes "New chat"; one that is present but null or a map comes out
    // empty.
    conversation.title = json.contains(QStringLiteral("title")) ? orvoTextOf(json.value(QStringLiteral("title")))
                                                                : QStringLiteral("New chat");
    conversation.createdAt = readTime(json.value(QStringLiteral("createdAt")), now);
    conversation.updatedAt = readTime(json.value(QStringLiteral("updatedAt")), now);
    for (const QJsonValue &entry : json.value(QStringLiteral("messages")).toArray()) {
        if (entry.isObject())
            conversation.messages.append(OrvoStoredMessage::fromJson(entry.toObject()));
    }
    return conversation;
}

QJsonObject OrvoConversation::toJson() const
{
    QJsonArray list;
    for (const OrvoStoredMessage &message : messages)
        list.append(message.toJson());
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title},
        {QStringLiteral("createdAt"), OrvoHistory::formatTime(createdAt)},
        {QStringLiteral("updatedAt"), OrvoHistory::formatTime(updatedAt)}, {QStringLiteral("messages"), list}};
}

// Messages from the assistant alone do not count: a chat holding nothing but a greeting is empty,
// and trim() and merge() drop it.
bool OrvoConversation::isEmpty() const
{
    return std::none_of(messages.cbegin(), messages.cend(), [](const OrvoStoredMessage &m) { return m.isUser; });
}

OrvoChatSnapshot OrvoChatSnapshot::fromJson(const QJsonObject &payload, const QDateTime &now)
{
    OrvoChatSnapshot snapshot;
    for (const QJsonValue &entry : payload.value(QStringLiteral("conversations")).toArray()) {
        if (entry.isObject())
            snapshot.conversations.append(OrvoConversation::fromJson(entry.toObject(), now));
    }
    // Sorted on reading, so that the first entry is the newest whatever order the payload had;
    // withoutConversation() relies on this when it picks a new active chat.
    OrvoHistory::sortNewestFirst(snapshot.conversations);
    const QJsonValue active = payload.value(QStringLiteral("activeId"));
    if (active.isString())
        snapshot.activeId = active.toString();
    return snapshot;
}

QJsonObject OrvoChatSnapshot::toJson() const
{
    QJsonArray list;
    for (const OrvoConversation &conversation : conversations)
        list.append(conversation.toJson());
    // An unset active id is written as null, which fromJson() reads back as unset because it
    // accepts strings only.
    return {{QStringLiteral("activeId"), activeId ? QJsonValue(*activeId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("conversations"), list}};
}

// QJsonObject keeps its keys sorted, so equal snapshots encode to equal bytes. The store depends
// on that when it compares texts to detect changes and echoes.
QByteArray OrvoChatSnapshot::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

// The pointer leads into this snapshot's list and is valid only while that list lives unchanged;
// an unknown id gives null.
const OrvoConversation *OrvoChatSnapshot::find(const QString &id) const
{
    for (const OrvoConversation &conversation : conversations) {
        if (conversation.id == id)
            return &conversation;
    }
    return nullptr;
}

namespace OrvoHistory {

// Milliseconds are kept because merge() decides by change time, and two edits within one second
// must still differ after a round trip. No offset is written, so readTime() takes the text as
// local time.
QString formatTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString titleFromMessage(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString title = text.trimmed();
    // Line breaks and runs of blanks become one space, so "Hi\n\n  there" gives "Hi there". Length
    // is measured afterwards, and a cut title is one character longer than maxTitleLength because
    // of the ellipsis.
    title.replace(blanks, QStringLiteral(" "));
    if (title.isEmpty())
        return QStringLiteral("New chat");
    if (title.size() <= maxTitleLength)
        return title;
    return title.left(maxTitleLength) + QStringLiteral("…");
}

void sortNewestFirst(QList<OrvoConversation> &conversations)
{
    // The stable sort keeps conversations with equal times in their given order, so repeated
    // sorting does not shuffle them or change the encoded text.
    std::stable_sort(conversations.begin(), conversations.end(),
        [](const OrvoConversation &a, const OrvoConversation &b) { return a.updatedAt > b.updatedAt; });
}

OrvoChatSnapshot trim(OrvoChatSnapshot snapshot)
{
    QList<OrvoConversation> kept;
    for (const OrvoConversation &conversation : std::as_const(snapshot.conversations)) {
        if (!conversation.isEmpty())
            kept.append(conversation);
    }
    // Sorting has to come before the cut, so that the oldest conversations are the ones to go.
    sortNewestFirst(kept);
    if (kept.size() > maxConversations)
        kept.resize(maxConversations);
    snapshot.conversations = kept;
    // The active chat may have been dropped as empty or cut as too old. The newest one left then
    // takes its place, or none if the list is empty.
    const bool activeKept = snapshot.activeId && snapshot.find(*snapshot.activeId);
    if (!activeKept)
        snapshot.activeId = kept.isEmpty() ? std::nullopt : std::optional<QString>(kept.constFirst().id);
    return snapshot;
}

OrvoChatSnapshot merge(const OrvoChatSnapshot &local, const OrvoChatSnapshot &cloud)
{
    QList<OrvoConversation> merged;
    // Maps each id to its index in the merged list. Replacing in place keeps the indexes right,
    // which is why sorting waits until both sides are read.
    QHash<QString, qsizetype> positions;
    for (const QList<OrvoConversation> *side : {&local.conversations, &cloud.conversations}) {
        for (const OrvoConversation &conversation : *side) {
            if (conversation.isEmpty())
                continue;
            const auto known = positions.constFind(conversation.id);
            if (known == positions.constEnd()) {
                positions.insert(conversation.id, merged.size());
                merged.append(conversation);
            } else if (conversation.updatedAt > merged.at(*known).updatedAt) {
                merged[*known] = conversation;
            }
        }
    }
    sortNewestFirst(merged);
    if (merged.size() > maxConversations)
        merged.resize(maxConversations);
    OrvoChatSnapshot result;
    result.conversations = merged;
    // This device's choice wins over the cloud's. The id is not checked against the merged list,
    // so callers must expect find() to return null for it.
    result.activeId = local.activeId ? local.activeId : cloud.activeId;
    return result;
}

OrvoChatSnapshot withoutConversation(const OrvoChatSnapshot &snapshot, const QString &id)
{
    OrvoChatSnapshot result;
    for (const OrvoConversation &conversation : snapshot.conversations) {
        if (conversation.id != id)
            result.conversations.append(conversation);
    }
    result.activeId = snapshot.activeId;
    // An unset active id equals no text, so it stays unset. If the removed chat was active, the
    // first remaining one follows; an unknown id leaves everything as it was.
    if (snapshot.activeId == id) {
        result.activeId = result.conversations.isEmpty() ? std::nullopt
                                                         : std::optional<QString>(result.conversations.constFirst().id);
    }
    return result;
}

} // namespace OrvoHistory

} // namespace velstrom
