#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace velstrom {

using namespace std::chrono_literals;

// The panels of the phone link page, in their order.
enum class PhonePanel { hub, notifications, photos, sms, calls, messages, screen, camera };

// One chat card as the messages panel shows it.
struct ChatCard {
    QString app;
    QString headline;
    QString sender;
    QString body;
    QString badge; // the app's first letter, upper-cased; "?" without an app
    QColor colour;
};

// One filter chip of the messages panel.
struct ChatFilterChip {
    QString value;
    QString label;
    bool operator==(const ChatFilterChip &) const = default;
};

namespace PhoneLinkRules {

QString panelName(PhonePanel panel);
std::optional<PhonePanel> panelFromName(const QString &name);

// How often an open panel is refreshed; none for the hub and the panels that run their own loop.
std::optional<std::chrono::milliseconds> pollInterval(PhonePanel panel);

// A field of an agent record read through its text form: numbers and booleans
// as their text, anything else (null, lists, maps) as "".
QString textOf(const QJsonValue &value);
// "ts": seconds since the epoch (number or numeric text, maybe fractional) as
// milliseconds; nothing for values not greater than 0 or not numeric.
std::optional<qint64> timestampMs(const QJsonValue &value);
// "Just now", "5m ago", "3h ago", else the local month/day.
QString relativeTime(qint64 momentMs, qint64 nowMs);
QString relativeTimeOf(const QJsonValue &ts, qint64 nowMs);

bool isChat(const QJsonObject &notification);
QList<ChatFilterChip> allChips();
// The chips to show for this chat list.
QList<ChatFilterChip> visibleChips(const QList<QJsonObject> &chats);
bool passesFilter(const QString &filter, const QJsonObject &chat);
ChatCard chatCard(const QJsonObject &chat);
QColor appColour(const QString &app);

// The notifications panel's card: app ("Phone" by default), title, body.
QString notificationApp(const QJsonObject &notification);

} // namespace PhoneLinkRules

} // namespace velstrom
