/*
 * Turns loosely typed agent records into what the phone link page shows, with no state beyond
 * constant lists and the current string table. Fields are first read through textOf, which gives
 * "" for a missing value, so the matching code needs no null checks. A notification can go through
 * isChat, then passesFilter, then chatCard; each reads the raw record itself, so none depends on
 * another having run. Panel names and poll intervals are plain lookups keyed by PhonePanel.
 */
#include "phonelink/phone_link_rules.h"

#include "core/l10n/velstrom_strings.h"
#include "core/reading.h"

#include <QDateTime>

#include <cmath>

namespace velstrom::PhoneLinkRules {

namespace {

// The order must match the PhonePanel enumerators, since panelName and panelFromName convert by
// index alone. A panel inserted in the enum but not here would shift the names after it.
const QStringList &panelNames()
{
    static const QStringList names {QStringLiteral("hub"), QStringLiteral("notifications"), QStringLiteral("photos"),
        QStringLiteral("sms"), QStringLiteral("calls"), QStringLiteral("messages"), QStringLiteral("screen"),
        QStringLiteral("camera")};
    return names;
}

// Plain substring search that respects case, so callers pass lower-cased text and lower-case
// words. "messages" is found in "my messages"; an empty text matches none of the words used here.
bool containsAny(const QString &text, const QStringList &words)
{
    for (const QString &word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

// A missing key reads as an undefined value, which textOf turns into "".
QString lowerField(const QJsonObject &record, const char *key)
{
    return textOf(record.value(QLatin1String(key))).toLower();
}

} // namespace

QString panelName(PhonePanel panel)
{
    // value() returns an empty string for an index outside the list instead of asserting.
    return panelNames().value(static_cast<int>(panel));
}

std::optional<PhonePanel> panelFromName(const QString &name)
{
    // The match is exact and respects case: "sms" gives index 3, "SMS" gives -1 and so no panel.
    const qsizetype index = panelNames().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return static_cast<PhonePanel>(index);
}

std::optional<std::chrono::milliseconds> pollInterval(PhonePanel panel)
{
    // There is no default label, so a compiler that checks enum switches can warn when a new panel
    // has not been given a decision here.
    switch (panel) {
    case PhonePanel::notifications:
        return 4s;
    case PhonePanel::sms:
        return 5s;
    case PhonePanel::calls:
        return 6s;
    case PhonePanel::messages:
        return 3s;
    case PhonePanel::hub:
    case PhonePanel::photos:
    case PhonePanel::screen:
    case PhonePanel::camera:
        break;
    }
    return std::nullopt;
}

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // QJsonValue::toString() yields an empty string for a number, so numbers need a conversion
        // of their own.
        return numberText(value.toDouble());
    default:
        return QString();
    }
}

std::optional<qint64> timestampMs(const QJsonValue &value)
{
    double seconds = 0;
    if (value.isDouble()) {
        seconds = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        seconds = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Beyond year 10000 is no real notification time.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 253402300799.0)
        return std::nullopt;
    // The upper bound above keeps the product near 2.5e14, far inside qint64 and still exact to
    // the millisecond in a double. 1700000000.5 becomes 1700000000500.
    return static_cast<qint64>(std::llround(seconds * 1000.0));
}

QString relativeTime(qint64 momentMs, qint64 nowMs)
{
    // Negative when the phone's clock runs ahead of nowMs; such a moment falls under the first
    // limit and reads as "now". The later divisions round down, so 119,999 ms is 1 minute and
    // 7,199,999 ms is 1 hour.
    const qint64 elapsed = nowMs - momentMs;
    const VelstromStrings &strings = VelstromStrings::current();
    if (elapsed < 60'000)
        return strings.tr(QStringLiteral("phone_when_now"));
    if (elapsed < 3'600'000)
        return strings.tr(QStringLiteral("phone_when_minutes"),
            StringParams {{QStringLiteral("n"), QString::number(elapsed / 60'000)}});
    if (elapsed < 86'400'000)
        return strings.tr(QStringLiteral("phone_when_hours"),
            StringParams {{QStringLiteral("n"), QString::number(elapsed / 3'600'000)}});
    // From 24 hours on the calendar date is shown in the local time zone, without year or padding:
    // 5 March gives "3/5".
    const QDate date = QDateTime::fromMSecsSinceEpoch(momentMs).toLocalTime().date();
    return QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
}

QString relativeTimeOf(const QJsonValue &ts, qint64 nowMs)
{
    // A timestamp that cannot be read gives an empty text, not "now" or a date in 1970.
    const std::optional<qint64> moment = timestampMs(ts);
    return moment ? relativeTime(*moment, nowMs) : QString();
}

// Tests run from the most definite sign to the loosest and the first hit decides: the record's own
// flag, a known package, the category, then words inside the package or app name. A failed test
// rules nothing out, so a record with is_message false can still count as a chat.
bool isChat(const QJsonObject &notification)
{
    static const QStringList chatPackages {QStringLiteral("com.whatsapp"), QStringLiteral("com.whatsapp.w4b"),
        QStringLiteral("com.gbwhatsapp"), QStringLiteral("com.instagram.android"),
        QStringLiteral("com.instagram.barcelona"), QStringLiteral("com.discord"), QStringLiteral("com.facebook.orca"),
        QStringLiteral("com.facebook.mlite"), QStringLiteral("com.facebook.katana"),
        QStringLiteral("org.telegram.messenger"), QStringLiteral("org.telegram.messenger.web"),
        QStringLiteral("org.thunderdog.challegram"), QStringLiteral("org.thoughtcrime.securesms"),
        QStringLiteral("com.snapchat.android"), QStringLiteral("com.viber.voip"), QStringLiteral("com.twitter.android"),
        QStringLiteral("com.zhiliaoapp.musically"), QStringLiteral("com.ss.android.ugc.trill"),
        QStringLiteral("jp.naver.line.android"), QStringLiteral("com.skype.raider"),
        QStringLiteral("com.google.android.apps.messaging"), QStringLiteral("com.samsung.android.messaging"),
        QStringLiteral("com.android.mms"), QStringLiteral("com.google.android.apps.dynamite"),
        QStringLiteral("com.kakao.talk"), QStringLiteral("com.tencent.mm"), QStringLiteral("com.reddit.frontpage"),
        QStringLiteral("com.linkedin.android"), QStringLiteral("com.Slack"), QStringLiteral("com.microsoft.teams")};
    static const QStringList chatWords {QStringLiteral("whatsapp"), QStringLiteral("telegram"),
        QStringLiteral("signal"), QStringLiteral("discord"), QStringLiteral("messenger"), QStringLiteral("instagram"),
        QStringLiteral("snapchat"), QStringLiteral("viber"), QStringLiteral("tiktok"), QStringLiteral("threads"),
        QStringLiteral("kakao"), QStringLiteral("line"), QStringLiteral("wechat"), QStringLiteral("skype"),
        QStringLiteral("slack"), QStringLiteral("teams"), QStringLiteral("reddit"), QStringLiteral("linkedin"),
        QStringLiteral("facebook"), QStringLiteral("messages"), QStringLiteral("mms"), QStringLiteral("rcs")};

    // Compared as a JSON value, so only a real boolean true counts; the text "true" or the number
    // 1 goes on to the next tests.
    if (notification.value(QLatin1String("is_message")) == QJsonValue(true))
        return true;
    const QString package = lowerField(notification, "package");
    if (chatPackages.contains(package))
        return true;
    const QString category = lowerField(notification, "category");
    if (category == QLatin1String("msg") || category == QLatin1String("message") || category == QLatin1String("social"))
        return true;
    return containsAny(package, chatWords) || containsAny(lowerField(notification, "app"), chatWords);
}

// value is the key that passesFilter compares and must stay untranslated; label is what the user
// reads. The list is built on each call, so labels follow the current string table, and its order
// is the order visibleChips keeps.
QList<ChatFilterChip> allChips()
{
    const VelstromStrings &strings = VelstromStrings::current();
    return {{QStringLiteral("all"), strings.tr(QStringLiteral("phone_chip_all"))},
        {QStringLiteral("WhatsApp"), QStringLiteral("WhatsApp")},
        {QStringLiteral("Instagram"), QStringLiteral("Instagram")},
        {QStringLiteral("Discord"), QStringLiteral("Discord")},
        {QStringLiteral("Messenger"), QStringLiteral("Messenger")},
        {QStringLiteral("Telegram"), QStringLiteral("Telegram")}, {QStringLiteral("Signal"), QStringLiteral("Signal")},
        {QStringLiteral("Snapchat"), QStringLiteral("Snapchat")}, {QStringLiteral("TikTok"), QStringLiteral("TikTok")},
        {QStringLiteral("X"), QStringLiteral("X")},
        {QStringLiteral("Messages"), strings.tr(QStringLiteral("phone_chip_sms_app"))},
        {QStringLiteral("other"), strings.tr(QStringLiteral("phone_chip_other"))}};
}

QList<ChatFilterChip> visibleChips(const QList<QJsonObject> &chats)
{
    // Chats without an app name are left out here and so cannot bring up a chip.
    QStringList apps;
    for (const QJsonObject &chat : chats) {
        const QString app = lowerField(chat, "app");
        if (!app.isEmpty())
            apps.append(app);
    }
    QList<ChatFilterChip> chips;
    for (const ChatFilterChip &chip : allChips()) {
        // These two do not depend on the chats, so they are present even for an empty list. A chip
        // already shown skips the search loop below.
        bool shown = chip.value == QLatin1String("all") || chip.value == QLatin1String("other");
        const QString value = chip.value.toLower();
        for (qsizetype i = 0; !shown && i < apps.size(); ++i) {
            const QString &app = apps.at(i);
            shown = app.contains(value)
                || (chip.value == QLatin1String("X")
                    && (app == QLatin1String("x") || app.contains(QLatin1String("twitter"))));
        }
        if (shown)
            chips.append(chip);
    }
    return chips;
}

// "all", "other", "X" and "Messages" have rules of their own; any other filter is looked for, in
// lower case, in both the app name and the package.
bool passesFilter(const QString &filter, const QJsonObject &chat)
{
    if (filter == QLatin1String("all"))
        return true;
    const QString app = lowerField(chat, "app");
    const QString package = lowerField(chat, "package");
    if (filter == QLatin1String("other")) {
        static const QStringList known {QStringLiteral("whatsapp"), QStringLiteral("instagram"),
            QStringLiteral("discord"), QStringLiteral("messenger"), QStringLiteral("telegram"),
            QStringLiteral("signal"), QStringLiteral("snapchat"), QStringLiteral("tiktok"), QStringLiteral("twitter"),
            QStringLiteral("com.twitter"), QStringLiteral("messages"), QStringLiteral("mms")};
        // Both fields must be free of the known words. A chat with neither app nor package
        // therefore lands under "other".
        return !containsAny(package, known) && !containsAny(app, known);
    }
    // The single letter is compared with the whole app name, because as a substring it would also
    // match a name such as "inbox". The package is recognised by "twitter".
    if (filter == QLatin1String("X"))
        return app == QLatin1String("x") || package.contains(QLatin1String("twitter"));
    // SMS apps are named in different ways, so three signs are accepted. The dot in ".mms" ties
    // the match to the start of a package segment, as in com.android.mms.
    if (filter == QLatin1String("Messages")) {
        return app.contains(QLatin1String("messages")) || package.contains(QLatin1String("messaging"))
            || package.contains(QLatin1String(".mms"));
    }
    const QString wanted = filter.toLower();
    return app.contains(wanted) || package.contains(wanted);
}

// The first match wins, so a name holding two of these words takes the colour of the earlier test.
// Names that match nothing, including an empty one, get the last colour.
QColor appColour(const QString &app)
{
    const QString name = app.toLower();
    if (name.contains(QLatin1String("whatsapp")))
        return QColor(0x25, 0xD3, 0x66);
    if (name.contains(QLatin1String("instagram")))
        return QColor(0xE1, 0x30, 0x6C);
    if (name.contains(QLatin1String("discord")))
        return QColor(0x58, 0x65, 0xF2);
    if (name.contains(QLatin1String("messenger")) || name.contains(QLatin1String("facebook")))
        return QColor(0x00, 0x84, 0xFF);
    if (name.contains(QLatin1String("telegram")))
        return QColor(0x22, 0x9E, 0xD9);
    if (name.contains(QLatin1String("signal")))
        return QColor(0x3A, 0x76, 0xF0);
    if (name.contains(QLatin1String("snapchat")))
        return QColor(0xFF, 0xFC, 0x00);
    if (name.contains(QLatin1String("tiktok")))
        return QColor(0x69, 0xC9, 0xD0);
    if (name == QLatin1String("x") || name.contains(QLatin1String("twitter")))
        return QColor(0x1D, 0x9B, 0xF0);
    return QColor(0xD4, 0xA9, 0x4D);
}

// Fills the card from fields that may be missing or repeat each other: defaults first, then the
// split of a combined title, then removal of a body that says nothing new. The order matters,
// since the last step must also see a body made by the split.
ChatCard chatCard(const QJsonObject &chat)
{
    ChatCard card;
    card.app = textOf(chat.value(QLatin1String("app")));
    if (card.app.isEmpty())
        card.app = VelstromStrings::current().tr(QStringLiteral("phone_app_chat"));
    const QString conversation = textOf(chat.value(QLatin1String("conversation"))).trimmed();
    const QString title = textOf(chat.value(QLatin1String("title"))).trimmed();
    card.body = textOf(chat.value(QLatin1String("body"))).trimmed();
    card.sender = textOf(chat.value(QLatin1String("sender"))).trimmed();
    // The conversation name wins over the title, so a group chat is headed by the group and not by
    // one message's title.
    card.headline = conversation.isEmpty() ? title : conversation;

    // "Alice: see you" with no body: the sender and the message came in the title.
    const qsizetype colon = title.indexOf(QLatin1Char(':'));
    // Only the first colon splits: "Alice: at 10:30" gives "Alice" and "at 10:30". A body sent by
    // the phone switches the split off.
    if (card.body.isEmpty() && colon >= 0) {
        const QString left = title.left(colon).trimmed();
        const QString right = title.mid(colon + 1).trimmed();
        // Needs a name before the colon and at least two characters after it; "Alice: k" stays
        // whole as the title.
        if (!left.isEmpty() && right.size() >= 2) {
            // A sender given in its own field is kept over the one taken from the title.
            if (card.sender.isEmpty())
                card.sender = left;
            card.body = right;
            // Only a headline that came from the title is shortened to the name. With the
            // conversation "Team" and the title "Alice: see you", the headline stays "Team", the
            // sender is "Alice" and the body "see you".
            if (card.headline.isEmpty() || card.headline == title)
                card.headline = left;
        }
    }
    // A body equal to the headline or conversation, ignoring case, would show the same text twice.
    // Title "Hello" with body "hello" keeps just the headline.
    if (!card.body.isEmpty()
        && (card.body.compare(card.headline, Qt::CaseInsensitive) == 0
            || card.body.compare(conversation, Qt::CaseInsensitive) == 0))
        card.body.clear();
    // card.app already has its default by now, so "?" appears only if the string table gives an
    // empty text too.
    card.badge = card.app.isEmpty() ? QStringLiteral("?") : card.app.left(1).toUpper();
    card.colour = appColour(card.app);
    return card;
}

QString notificationApp(const QJsonObject &notification)
{
    // The fallback differs from chatCard's: an unnamed notification is credited to the phone, an
    // unnamed chat to a general chat label.
    const QString app = textOf(notification.value(QLatin1String("app")));
    return app.isEmpty() ? VelstromStrings::current().tr(QStringLiteral("phone_app_phone")) : app;
}

} // namespace velstrom::PhoneLinkRules
