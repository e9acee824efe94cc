/*
 * Puts the overlay settings in front of QML as a single shared object. Enabled, opacity and lock
 * live in DesktopOverlayPrefs and their change signals are passed on, while the notification
 * preview is cached here and saved through Preferences. Switching the overlay or its lock also
 * ends in confirm, which builds a localized toast. setInstance has to run before QML asks create
 * for the object.
 */
#include "desktop/overlay/overlay_settings_model.h"

#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "desktop/desktop_overlay_prefs.h"
#include "ui/velstrom_toast.h"

#include <QPointer>
#include <QQmlEngine>

namespace velstrom {

namespace {
// QPointer turns null by itself when the model is destroyed, so create cannot hand out a dangling
// pointer.
QPointer<OverlaySettingsModel> g_instance;
}

OverlaySettingsModel::OverlaySettingsModel(
    DesktopOverlayPrefs *prefs, Preferences *store, VelstromLocale *locale, VelstromToast *toasts, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_store(store)
    , m_locale(locale)
    , m_toasts(toasts)
    , m_notificationPreview(store && store->boolean(notificationPreviewKey).value_or(false))
{
    // Signals are forwarded instead of emitted in the setters, so a change made to the prefs
    // elsewhere reaches QML too.
    connect(m_prefs, &DesktopOverlayPrefs::enabledChanged, this, &OverlaySettingsModel::enabledChanged);
    connect(m_prefs, &DesktopOverlayPrefs::opacityChanged, this, &OverlaySettingsModel::opacityChanged);
    connect(m_prefs, &DesktopOverlayPrefs::lockedChanged, this, &OverlaySettingsModel::lockedChanged);
}

OverlaySettingsModel::~OverlaySettingsModel() = default;

void OverlaySettingsModel::setInstance(OverlaySettingsModel *instance)
{
    g_instance = instance;
}

OverlaySettingsModel *OverlaySettingsModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(g_instance, "OverlaySettingsModel::create", "the composition root makes the model before QML loads");
    // Without this the QML engine could take ownership of the object it gets from the factory and
    // delete it, although C++ code made it.
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

bool OverlaySettingsModel::enabled() const
{
    return m_prefs->enabled();
}

double OverlaySettingsModel::opacity() const
{
    return m_prefs->opacity();
}

QString OverlaySettingsModel::opacityText() const
{
    return QString::number(DesktopOverlayPrefs::opacityPercent(m_prefs->opacity())) + QLatin1Char('%');
}

bool OverlaySettingsModel::locked() const
{
    return m_prefs->locked();
}

void OverlaySettingsModel::setEnabled(bool on)
{
    m_prefs->setEnabled(on);
    confirm(QStringLiteral("Stats overlay"), on);
}

void OverlaySettingsModel::setOpacity(double value)
{
    m_prefs->setOpacity(value);
}

void OverlaySettingsModel::setLocked(bool on)
{
    m_prefs->setLocked(on);
    confirm(QStringLiteral("Overlay lock"), on);
}

void OverlaySettingsModel::setNotificationPreview(bool on)
{
    // The write comes before the comparison, so a choice equal to the cached value is still
    // stored; only the signal is skipped.
    if (m_store)
        m_store->setBool(notificationPreviewKey, on);
    if (on == m_notificationPreview)
        return;
    m_notificationPreview = on;
    Q_EMIT notificationPreviewChanged();
}

void OverlaySettingsModel::setNotificationSourceAvailable(bool available)
{
    if (available == m_notificationSource)
        return;
    m_notificationSource = available;
    Q_EMIT notificationSwitchVisibleChanged();
}

void OverlaySettingsModel::confirm(const QString &what, bool on)
{
    if (!m_toasts)
        return;
    // Without a locale object the toast falls back to English. The name in what is inserted as
    // given; only the sentence and the on or off word are looked up.
    const VelstromStrings strings = m_locale ? m_locale->strings() : VelstromStrings::forLanguage(QStringLiteral("en"));
    m_toasts->success(strings.tr(QStringLiteral("settings_toggled"),
        StringParams {{QStringLiteral("what"), what},
            {QStringLiteral("state"), strings.tr(on ? QStringLiteral("on_state") : QStringLiteral("off_state"))}}));
}

} // namespace velstrom
