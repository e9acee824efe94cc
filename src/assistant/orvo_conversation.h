#pragma once

#include "assistant/orvo_chat_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velstrom {

// One stored message of a conversation.
struct OrvoStoredMessage {
    bool isUser = false;
    QString text;
    QList<OrvoSource> sources;

    static OrvoStoredMessage fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

struct OrvoConversation {
    QString id;
    QString title;
    QDateTime createdAt;
    QDateTime updatedAt;
    QList<OrvoStoredMessage> messages; // oldest first

    // `now` stands in for dates that are absent or unreadable.
    static OrvoConversation fromJson(const QJsonObject &json, const QDateTime &now);
    QJsonObject toJson() const;
    // Holds no user message (a new chat with only the greeting is empty).
    bool isEmpty() const;
};

// The conversations shown, newest change first, and the one that is open.
struct OrvoChatSnapshot {
    QList<OrvoConversation> conversations;
    std::optional<QString> activeId;

    // A payload {"activeId", "conversations"}; entries that are not maps are skipped.
    static OrvoChatSnapshot fromJson(const QJsonObject &payload, const QDateTime &now);
    QJsonObject toJson() const;
    QByteArray encode() const;

    const OrvoConversation *find(const QString &id) const;
};

// The history's rules, free of storage.
namespace OrvoHistory {
constexpr qsizetype maxConversations = 80;
constexpr qsizetype maxTitleLength = 42;

QString formatTime(const QDateTime &time);
QString titleFromMessage(const QString &text);
// Newest change first; equal times keep their order.
void sortNewestFirst(QList<OrvoConversation> &conversations);
// Empty conversations dropped, newest 80 kept, the active id kept valid.
OrvoChatSnapshot trim(OrvoChatSnapshot snapshot);
// One conversation per id, the strictly newer change winning (local first,
// so local wins ties); newest 80; the local active id, else the cloud's.
OrvoChatSnapshot merge(const OrvoChatSnapshot &local, const OrvoChatSnapshot &cloud);
OrvoChatSnapshot withoutConversation(const OrvoChatSnapshot &snapshot, const QString &id);
} // namespace OrvoHistory

} // namespace velstrom
