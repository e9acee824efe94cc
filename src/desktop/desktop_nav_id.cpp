/*
 * Holds the fixed table of desktop destinations and the lookups into it. A destination's enum
 * number is also its row in the table, so the enum, the rows and the count must keep the same
 * order and length. Going from an id to its row is a direct access, while fromValue() and
 * fromIndex() take outside input and answer nullopt when nothing matches.
 */
#include "desktop/desktop_nav_id.h"

namespace velstrom {

QVariantMap DesktopNavItem::toVariantMap() const
{
    // The destination leaves as a plain number, the same one DesktopShell::navigateTo() accepts
    // and checks on the way back.
    return {
        {QStringLiteral("index"), DesktopNav::index(destination)},
        {QStringLiteral("value"), value},
        {QStringLiteral("labelKey"), labelKey},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("selectedIcon"), selectedIcon},
    };
}

namespace DesktopNav {

const QList<DesktopNavItem> &all()
{
    // Built on the first call and kept until the program ends, so references to rows stay valid. A
    // new row goes in at the position of its enum entry, and count grows with it.
    static const QList<DesktopNavItem> items = {
        {DesktopNavId::home, QStringLiteral("home"), QStringLiteral("nav_home"), QStringLiteral("space_dashboard"),
            QStringLiteral("space_dashboard")},
        {DesktopNavId::sessions, QStringLiteral("sessions"), QStringLiteral("nav_sessions"), QStringLiteral("history"),
            QStringLiteral("history")},
        {DesktopNavId::games, QStringLiteral("games"), QStringLiteral("nav_library"), QStringLiteral("sports_esports"),
            QStringLiteral("sports_esports")},
        {DesktopNavId::apps, QStringLiteral("apps"), QStringLiteral("nav_apps"), QStringLiteral("apps"),
            QStringLiteral("apps")},
        {DesktopNavId::devices, QStringLiteral("devices"), QStringLiteral("nav_devices"),
            QStringLiteral("devices_other"), QStringLiteral("devices")},
        {DesktopNavId::friends, QStringLiteral("friends"), QStringLiteral("nav_friends"),
            QStringLiteral("people_outline"), QStringLiteral("people")},
        {DesktopNavId::transfers, QStringLiteral("transfers"), QStringLiteral("nav_send_files"),
            QStringLiteral("swap_horiz"), QStringLiteral("swap_horiz")},
        {DesktopNavId::clipboard, QStringLiteral("clipboard"), QStringLiteral("nav_clipboard"),
            QStringLiteral("content_paste"), QStringLiteral("content_paste")},
        {DesktopNavId::phone, QStringLiteral("phone"), QStringLiteral("nav_phone"), QStringLiteral("smartphone"),
            QStringLiteral("smartphone")},
        {DesktopNavId::notes, QStringLiteral("notes"), QStringLiteral("nav_notebook"), QStringLiteral("sticky_note_2"),
            QStringLiteral("sticky_note_2")},
        {DesktopNavId::aiAssistant, QStringLiteral("aiAssistant"), QStringLiteral("nav_ai_chat"),
            QStringLiteral("auto_awesome"), QStringLiteral("auto_awesome")},
        {DesktopNavId::automation, QStringLiteral("automation"), QStringLiteral("nav_automation"),
            QStringLiteral("bolt"), QStringLiteral("bolt")},
        {DesktopNavId::overlay, QStringLiteral("overlay"), QStringLiteral("nav_stats_overlay"), QStringLiteral("speed"),
            QStringLiteral("speed")},
        {DesktopNavId::settings, QStringLiteral("settings"), QStringLiteral("nav_settings"), QStringLiteral("settings"),
            QStringLiteral("settings")},
        {DesktopNavId::feedback, QStringLiteral("feedback"), QStringLiteral("nav_feedback"), QStringLiteral("feedback"),
            QStringLiteral("feedback")},
        {DesktopNavId::help, QStringLiteral("help"), QStringLiteral("nav_help_center"), QStringLiteral("help_outline"),
            QStringLiteral("help")},
    };
    return items;
}

const DesktopNavItem &item(DesktopNavId id)
{
    // Relies on the row order: overlay is number 12 and its row is the thirteenth. A misplaced row
    // would return another destination's texts and icons.
    return all().at(index(id));
}

std::optional<DesktopNavId> fromValue(const QString &value)
{
    // The match is exact and case-sensitive: "aiAssistant" is found, "aiassistant" is not.
    for (const DesktopNavItem &entry : all()) {
        if (entry.value == value)
            return entry.destination;
    }
    return std::nullopt;
}

std::optional<DesktopNavId> fromIndex(int index)
{
    // Checked before the cast, which would accept a number that has no row: 15 gives help, while
    // -1 and 16 give nullopt.
    if (index < 0 || index >= count)
        return std::nullopt;
    return static_cast<DesktopNavId>(index);
}

} // namespace DesktopNav
} // namespace velstrom
