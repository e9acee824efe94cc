#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace velstrom {

// The sixteen destinations; the order is also the page order of the page area.
enum class DesktopNavId {
    home,
    sessions,
    games,
    apps,
    devices,
    friends,
    transfers,
    clipboard,
    phone,
    notes,
    aiAssistant,
    automation,
    overlay,
    settings,
    feedback,
    help,
};

struct DesktopNavItem {
    DesktopNavId destination;
    QString value; // "home", "aiAssistant", ...
    QString labelKey; // string-table key of the label
    QString icon; // Material icon name
    QString selectedIcon;

    QVariantMap toVariantMap() const;
};

namespace DesktopNav {
constexpr int count = 16;
const QList<DesktopNavItem> &all();
const DesktopNavItem &item(DesktopNavId id);
std::optional<DesktopNavId> fromValue(const QString &value);
std::optional<DesktopNavId> fromIndex(int index);
inline int index(DesktopNavId id)
{
    return static_cast<int>(id);
}
} // namespace DesktopNav

} // namespace velstrom
