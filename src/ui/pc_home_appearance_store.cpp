/*
 * Keeps the appearance settings in memory, mirrors them to preferences and tells QML when they
 * change. load() fills the fields from the stored values without writing back; from then on the
 * setters update a field, store it and emit changed(). The theme takes a longer path: the mode is
 * resolved to a dark or light flag, which is stored as well and colours the native window. A
 * change of platform brightness takes effect only in "system" mode and is not stored.
 */
#include "ui/pc_home_appearance_store.h"

#include "core/preferences.h"

#include <QJSEngine>
#include <QPointer>

#include <exception>

namespace velstrom {

namespace {
// Becomes null by itself when the store is destroyed; it does not own the store.
QPointer<PcHomeAppearanceStore> s_instance;

bool isThemeMode(const QString &mode)
{
    return mode == u"system" || mode == u"light" || mode == u"dark";
}

bool isGlassWeight(const QString &weight)
{
    return weight == u"thin" || weight == u"regular" || weight == u"thick";
}
} // namespace

PcHomeAppearanceStore::PcHomeAppearanceStore(Preferences *prefs, Platform platform, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_platform(std::move(platform))
{
}

void PcHomeAppearanceStore::setInstance(PcHomeAppearanceStore *instance)
{
    s_instance = instance;
}

// QML's factory for the singleton. It hands out the registered object and builds none, so
// setInstance() must come first.
PcHomeAppearanceStore *PcHomeAppearanceStore::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "PcHomeAppearanceStore::create", "the composition root makes the store before QML loads");
    // Without this the QML engine would take ownership of the singleton and delete an object that
    // C++ owns.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void PcHomeAppearanceStore::load()
{
    const QString stored = m_prefs->string(themeModeKey).value_or(QString());
    // A missing or unknown mode falls through to the old flag: true gives "dark", false gives
    // "light", no flag gives "system".
    if (isThemeMode(stored)) {
        m_themeMode = stored;
    } else {
        // Older builds kept only the dark-mode flag.
        const std::optional<bool> legacyDark = m_prefs->boolean(darkModeKey);
        m_themeMode = !legacyDark ? QStringLiteral("system")
            : *legacyDark         ? QStringLiteral("dark")
                                  : QStringLiteral("light");
    }
    m_isDark = m_themeMode == u"system" ? platformDark() : m_themeMode == u"dark";
    m_liquidGlass = m_prefs->boolean(liquidGlassKey).value_or(false);
    m_reduceTransparency = m_prefs->boolean(reduceTransparencyKey).value_or(false);
    m_reduceMotion = m_prefs->boolean(reduceMotionKey).value_or(false);
    m_haptics = m_prefs->boolean(hapticsKey).value_or(true);
    const QString weight = m_prefs->string(glassWeightKey).value_or(QString());
    // An unknown stored weight becomes "regular" in memory; the stored text stays as it is.
    m_glassWeight = isGlassWeight(weight) ? weight : QStringLiteral("regular");
    colourWindow();
    Q_EMIT changed();
}

void PcHomeAppearanceStore::setThemeMode(const QString &mode, std::optional<bool> platformDarkOverride)
{
    if (!isThemeMode(mode))
        return;
    m_themeMode = mode;
    m_prefs->setString(themeModeKey, mode);
    // An override counts only in "system" mode: ("system", false) gives light whatever the
    // platform reports, while ("dark", false) stays dark.
    const bool dark = mode == u"system" ? platformDarkOverride.value_or(platformDark()) : mode == u"dark";
    applyDark(dark);
    Q_EMIT changed();
}

void PcHomeAppearanceStore::setDark(bool on)
{
    setThemeMode(on ? QStringLiteral("dark") : QStringLiteral("light"));
}

void PcHomeAppearanceStore::syncPlatformBrightness(bool dark)
{
    // An explicit "light" or "dark" wins over the platform, and an unchanged brightness causes no
    // repaint or signal.
    if (m_themeMode != u"system" || dark == m_isDark)
        return;
    m_isDark = dark;
    colourWindow();
    Q_EMIT changed();
}

void PcHomeAppearanceStore::setLiquidGlass(bool on)
{
    m_liquidGlass = on;
    m_prefs->setBool(liquidGlassKey, on);
    Q_EMIT changed();
}

void PcHomeAppearanceStore::setReduceTransparency(bool on)
{
    m_reduceTransparency = on;
    m_prefs->setBool(reduceTransparencyKey, on);
    Q_EMIT changed();
}

void PcHomeAppearanceStore::setReduceMotion(bool on)
{
    m_reduceMotion = on;
    m_prefs->setBool(reduceMotionKey, on);
    Q_EMIT changed();
}

void PcHomeAppearanceStore::setGlassWeight(const QString &weight)
{
    if (!isGlassWeight(weight))
        return;
    m_glassWeight = weight;
    m_prefs->setString(glassWeightKey, weight);
    Q_EMIT changed();
}

bool PcHomeAppearanceStore::platformDark() const
{
    return m_platform.prefersDark ? m_platform.prefersDark() : true;
}

void PcHomeAppearanceStore::applyDark(bool dark)
{
    m_isDark = dark;
    // Stored next to the mode, the resolved flag keeps the older preference in step with each
    // setThemeMode() call.
    m_prefs->setBool(darkModeKey, dark);
    colourWindow();
}

void PcHomeAppearanceStore::colourWindow()
{
    if (!m_platform.colourWindow)
        return;
    try {
        m_platform.colourWindow(QColor::fromRgba(m_isDark ? darkBackground : lightBackground));
    } catch (const std::exception &) {
        // The window keeps its colour; the theme still switches.
    }
}

} // namespace velstrom
