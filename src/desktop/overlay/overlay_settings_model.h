/*
 * Declares the singleton that QML knows as OverlaySettings. Its properties have no WRITE accessor,
 * so QML changes a value by calling the matching invokable setter and follows the result through
 * the NOTIFY signals. opacityText shares opacityChanged with opacity, because it is derived from
 * the same number.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class DesktopOverlayPrefs;
class Preferences;
class VelstromLocale;
class VelstromToast;

// The overlay settings panel: the switches and the opacity slider over the
// stored settings, with a confirmation toast for each switch.
class OverlaySettingsModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OverlaySettings)
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged)
    Q_PROPERTY(QString opacityText READ opacityText NOTIFY opacityChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(QString shortcut READ shortcut CONSTANT)
    Q_PROPERTY(bool notificationSwitchVisible READ notificationSwitchVisible NOTIFY notificationSwitchVisibleChanged)
    Q_PROPERTY(bool notificationPreview READ notificationPreview NOTIFY notificationPreviewChanged)
public:
    // The key under which the choice is stored; renaming it would make saved choices read as
    // missing, which means off.
    static inline const QString notificationPreviewKey = QStringLiteral("desktop_stats_overlay_phone_notifications");
    // From 0.2 to 1.0 in steps of 0.05 there are 16 steps, so 17 positions. setOpacity does not
    // apply these limits; it forwards the value to the prefs as it is.
    static constexpr double opacityMin = 0.2;
    static constexpr double opacityMax = 1.0;
    static constexpr double opacityStep = 0.05;

    OverlaySettingsModel(DesktopOverlayPrefs *prefs, Preferences *store, VelstromLocale *locale, VelstromToast *toasts,
        QObject *parent = nullptr);
    ~OverlaySettingsModel() override;

    static void setInstance(OverlaySettingsModel *instance);
    static OverlaySettingsModel *create(QQmlEngine *, QJSEngine *);

    bool enabled() const;
    double opacity() const;
    QString opacityText() const;
    bool locked() const;
    // Fixed display text. It has to stay in step with the Ctrl+Shift+H that the shortcut classes
    // ask the system for.
    QString shortcut() const { return QStringLiteral("Ctrl + Shift + H"); }
    bool notificationSwitchVisible() const { return m_notificationSource; }
    bool notificationPreview() const { return m_notificationPreview; }

    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void setOpacity(double value);
    Q_INVOKABLE void setLocked(bool on);
    Q_INVOKABLE void setNotificationPreview(bool on);
    // The phone link's notification history is there: the switch shows.
    void setNotificationSourceAvailable(bool available);

Q_SIGNALS:
    void enabledChanged();
    void opacityChanged();
    void lockedChanged();
    void notificationSwitchVisibleChanged();
    void notificationPreviewChanged();

private:
    void confirm(const QString &what, bool on);

    // Borrowed pointers that are not deleted here. m_prefs is used without a null check and must
    // be set; the other three may be null.
    DesktopOverlayPrefs *m_prefs;
    Preferences *m_store;
    VelstromLocale *m_locale;
    VelstromToast *m_toasts;
    bool m_notificationSource = false;
    // The constructor replaces this default with the stored value when there is a store.
    bool m_notificationPreview = false;
};

} // namespace velstrom
