/*
 * Caches two sidebar flags from the preference store and writes each change back, signalling only
 * when a value differs from the cached one.
 */
#include "desktop/desktop_sidebar_prefs.h"

#include "core/preferences.h"

namespace velstrom {

DesktopSidebarPrefs::DesktopSidebarPrefs(Preferences *prefs, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

void DesktopSidebarPrefs::load()
{
    // A key with no stored value leaves the sidebar shown and expanded.
    const bool visible = m_prefs->boolean(visibleKey).value_or(true);
    const bool collapsed = m_prefs->boolean(collapsedKey).value_or(false);
    if (visible != m_visible) {
        m_visible = visible;
        Q_EMIT visibleChanged();
    }
    if (collapsed != m_collapsed) {
        m_collapsed = collapsed;
        Q_EMIT collapsedChanged();
    }
}

void DesktopSidebarPrefs::setVisible(bool visible)
{
    // Stored before the equality check, so choosing a value that equals the default is still
    // recorded.
    m_prefs->setBool(visibleKey, visible);
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}

void DesktopSidebarPrefs::setCollapsed(bool collapsed)
{
    m_prefs->setBool(collapsedKey, collapsed);
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    Q_EMIT collapsedChanged();
}

} // namespace velstrom
