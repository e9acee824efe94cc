/*
 * Declares the QML singleton that holds the appearance settings, together with their preference
 * keys and the hooks to the platform. QML reads through the properties, which share one notify
 * signal, and writes through the invokable setters, since no property has a WRITE accessor. The
 * C++ side constructs the store, registers it with setInstance() and calls load() to replace the
 * defaults below with stored values.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace velstrom {

class Preferences;

// The appearance settings every screen reads: theme, glass and motion.
// Each value is a preference; a change notifies `changed` once.
class PcHomeAppearanceStore final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
    Q_PROPERTY(bool liquidGlass READ liquidGlass NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool haptics READ haptics NOTIFY changed)
    Q_PROPERTY(QString glassWeight READ glassWeight NOTIFY changed)
    Q_PROPERTY(bool glassActive READ glassActive NOTIFY changed)
public:
    // The keys name values already saved on users' machines: renaming one makes load() miss the
    // saved value and use its default.
    static inline const QString themeModeKey = QStringLiteral("appearance_theme_mode");
    // Read only when no valid theme mode is stored, but written on each theme choice.
    static inline const QString darkModeKey = QStringLiteral("pc_home_dark_mode");
    static inline const QString liquidGlassKey = QStringLiteral("appearance_liquid_glass");
    static inline const QString reduceTransparencyKey = QStringLiteral("appearance_reduce_transparency");
    static inline const QString reduceMotionKey = QStringLiteral("appearance_reduce_motion");
    static inline const QString hapticsKey = QStringLiteral("appearance_haptics");
    static inline const QString glassWeightKey = QStringLiteral("appearance_glass_weight");

    // QRgb is 0xAARRGGBB, so the leading FF makes both backgrounds opaque.
    static constexpr QRgb darkBackground = 0xFF0A0A0B;
    static constexpr QRgb lightBackground = 0xFFF8F8F6;

    // Either function may be empty: then the platform counts as dark, or the window is not
    // coloured.
    struct Platform {
        // The platform's own brightness; dark when unknown.
        std::function<bool()> prefersDark;
        // Colours the native window background; may throw, failures are ignored.
        std::function<void(QColor)> colourWindow;
    };

    // `prefs` is not owned and is used without a null check, so it must be valid whenever load()
    // or a setter runs.
    PcHomeAppearanceStore(Preferences *prefs, Platform platform, QObject *parent = nullptr);

    static void setInstance(PcHomeAppearanceStore *instance);
    static PcHomeAppearanceStore *create(QQmlEngine *, QJSEngine *);

    // Reads every value, resolves isDark and colours the window.
    void load();

    QString themeMode() const { return m_themeMode; }
    bool isDark() const { return m_isDark; }
    bool liquidGlass() const { return m_liquidGlass; }
    bool reduceTransparency() const { return m_reduceTransparency; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool haptics() const { return m_haptics; }
    QString glassWeight() const { return m_glassWeight; }
    // Derived, not stored: with glass on and reduced transparency on it is false, yet liquidGlass
    // stays true and applies again once transparency returns.
    bool glassActive() const { return m_liquidGlass && !m_reduceTransparency; }

    // "system", "light" or "dark"; anything else is ignored.
    Q_INVOKABLE void setThemeMode(const QString &mode, std::optional<bool> platformDark = std::nullopt);
    Q_INVOKABLE void setDark(bool on);
    // For the platform to report a new brightness; it does not touch the preferences.
    void syncPlatformBrightness(bool platformDark);
    Q_INVOKABLE void setLiquidGlass(bool on);
    Q_INVOKABLE void setReduceTransparency(bool on);
    Q_INVOKABLE void setReduceMotion(bool on);
    // Takes "thin", "regular" or "thick"; anything else is ignored without a signal.
    Q_INVOKABLE void setGlassWeight(const QString &weight);

Q_SIGNALS:
    void changed();

private:
    bool platformDark() const;
    void applyDark(bool dark);
    void colourWindow();

    Preferences *m_prefs;
    Platform m_platform;
    QString m_themeMode = QStringLiteral("system");
    // Dark until load() runs, the same answer platformDark() gives without a platform function.
    bool m_isDark = true;
    bool m_liquidGlass = false;
    bool m_reduceTransparency = false;
    bool m_reduceMotion = false;
    bool m_haptics = true;
    QString m_glassWeight = QStringLiteral("regular");
};

} // namespace velstrom
