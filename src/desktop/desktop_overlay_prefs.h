/*
 * Gives QML the overlay's enabled, opacity, locked and position values, each cached in a member
 * with its own change signal. The members hold defaults until load() takes over what the store
 * has. Both constructor pointers are borrowed: the preferences must be set and outlive this
 * object, while the HUD controller may be null.
 */
#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

class DesktopHudController;
class Preferences;

// The stats overlay's stored settings and the tray's "open settings" counter.
class DesktopOverlayPrefs final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the shell")
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(QPointF position READ position NOTIFY positionChanged)
    Q_PROPERTY(int requestOpenSettings READ requestOpenSettings NOTIFY requestOpenSettingsChanged)
public:
    // These strings name the entries in the user's store; changing one drops the value saved under
    // it.
    static inline const QString enabledKey = QStringLiteral("desktop_stats_overlay");
    static inline const QString opacityKey = QStringLiteral("desktop_stats_overlay_opacity");
    static inline const QString lockedKey = QStringLiteral("desktop_stats_overlay_locked");
    static inline const QString xKey = QStringLiteral("desktop_stats_overlay_x");
    static inline const QString yKey = QStringLiteral("desktop_stats_overlay_y");

    DesktopOverlayPrefs(Preferences *prefs, DesktopHudController *hud, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    double opacity() const { return m_opacity; }
    bool locked() const { return m_locked; }
    QPointF position() const { return m_position; }
    int requestOpenSettings() const { return m_requestOpenSettings; }

    void load();
    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void setOpacity(double value);
    Q_INVOKABLE void setLocked(bool on);
    Q_INVOKABLE void setPosition(QPointF point);
    void openSettings();

    // For display only: 0.85 gives 85.
    Q_INVOKABLE static int opacityPercent(double value);

Q_SIGNALS:
    void enabledChanged();
    void opacityChanged();
    void lockedChanged();
    void positionChanged();
    void requestOpenSettingsChanged();
    // Turning the overlay off left the gaming form: the main window must come back.
    void mainWindowWanted();

private:
    Preferences *m_prefs;
    DesktopHudController *m_hud;
    bool m_enabled = false;
    // Equals the fallback in load(), as do the other defaults, so loading an empty store emits no
    // change signal.
    double m_opacity = 0.85;
    bool m_locked = false;
    QPointF m_position {16, 16};
    // The number itself means nothing; listeners react to its change.
    int m_requestOpenSettings = 0;
};

} // namespace velstrom
