/*
 * Exposes two sidebar display flags to QML, which reads them as properties and changes them
 * through the invokable setters, as neither property has a WRITE accessor.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

class Preferences;

// Whether the sidebar is shown and whether it is the 64-wide rail.
class DesktopSidebarPrefs final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the shell")
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged)
public:
    static inline const QString visibleKey = QStringLiteral("desktop_sidebar_visible");
    static inline const QString collapsedKey = QStringLiteral("desktop_sidebar_collapsed");

    explicit DesktopSidebarPrefs(Preferences *prefs, QObject *parent = nullptr);

    bool visible() const { return m_visible; }
    bool collapsed() const { return m_collapsed; }

    // Replaces the defaults below with the stored values; until it runs, the getters return those
    // defaults.
    void load();
    Q_INVOKABLE void setVisible(bool visible);
    Q_INVOKABLE void setCollapsed(bool collapsed);

Q_SIGNALS:
    void visibleChanged();
    void collapsedChanged();

private:
    // Must be non-null and alive whenever load() or a setter runs.
    Preferences *m_prefs;
    bool m_visible = true;
    bool m_collapsed = false;
};

} // namespace velstrom
