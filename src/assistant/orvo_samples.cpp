/*
 * Builds a fixed history of three chats whose dates are all counted back from the given time. Each
 * chat goes through one helper that derives its title and dates from its messages, and the newest
 * one is made active.
 */
#include "assistant/orvo_samples.h"

namespace velstrom::OrvoSamples {

namespace {

// Expects the greeting at index 0 and the user's question at index 1, which gives the title.
// value() yields a default message for a shorter list, so the title is then made from empty text
// instead of reading out of range.
OrvoConversation chat(const QString &id, const QDateTime &updated, const QList<OrvoStoredMessage> &messages)
{
    OrvoConversation conversation;
    conversation.id = id;
    conversation.title = OrvoHistory::titleFromMessage(messages.value(1).text);
    conversation.createdAt = updated.addSecs(-120);
    conversation.updatedAt = updated;
    conversation.messages = messages;
    return conversation;
}

} // namespace

OrvoChatSnapshot history(const QDateTime &now)
{
    const OrvoStoredMessage greeting {false,
        QStringLiteral("Hey — I'm Orvo, your Velstrom copilot.\n\nI'm hosted by Velstrom — no API keys or setup on "
                       "your PC."),
        {}};
    OrvoChatSnapshot snapshot;
    // Written newest first, since nothing sorts the list here. Seen at the same `now`, the ages
    // read "1m ago", "3h ago" and, being past seven days, a plain date.
    snapshot.conversations = {
        chat(QStringLiteral("1760000000003"), now.addSecs(-60),
            {greeting, {true, QStringLiteral("What changed in the latest GPU driver release?"), {}},
                {false,
                    QStringLiteral("The latest driver focuses on **stability** and a few new games:\n\n"
                                   "- Fixes stutter in borderless windows\n"
                                   "- Adds profiles for three new releases\n"
                                   "- Lowers idle power on multi-monitor setups\n\n"
                                   "Update from the vendor's app, then restart the PC."),
                    {{QStringLiteral("Driver release notes"), QStringLiteral("https://example.com/driver-notes")},
                        {QStringLiteral("Known issues"), QStringLiteral("https://example.com/known-issues")}}}}),
        chat(QStringLiteral("1760000000002"), now.addSecs(-3 * 3600),
            {greeting, {true, QStringLiteral("How hot is my CPU right now?"), {}},
                {false, QStringLiteral("CPU 18% · temp 52°"), {}}}),
        chat(QStringLiteral("1760000000001"), now.addDays(-9),
            {greeting, {true, QStringLiteral("Open Steam and launch my last game"), {}},
                {false, QStringLiteral("Done — Steam is open and your last game is starting."), {}}}),
    };
    snapshot.activeId = snapshot.conversations.first().id;
    return snapshot;
}

} // namespace velstrom::OrvoSamples
