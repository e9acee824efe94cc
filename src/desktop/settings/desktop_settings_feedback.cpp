/*
 * Turns settings events into toasts: enabled() and saved() build their text from the locale's
 * strings, while info() and warning() pass the caller's message on unchanged.
 */
#include "desktop/settings/desktop_settings_feedback.h"

#include "core/l10n/velstrom_locale.h"
#include "ui/velstrom_toast.h"

namespace velstrom {

DesktopSettingsFeedback::DesktopSettingsFeedback(VelstromToast *toasts, VelstromLocale *locale)
    : m_toasts(toasts)
    , m_locale(locale)
{
}

void DesktopSettingsFeedback::enabled(const QString &what, bool on)
{
    // The state word is translated first and then put into the sentence: with on true, the text of
    // "on_state" fills the "state" parameter of "settings_toggled".
    const VelstromStrings strings = m_locale->strings();
    m_toasts->success(strings.tr(QStringLiteral("settings_toggled"),
        StringParams {{QStringLiteral("what"), what},
            {QStringLiteral("state"), strings.tr(on ? QStringLiteral("on_state") : QStringLiteral("off_state"))}}));
}

void DesktopSettingsFeedback::saved()
{
    m_toasts->success(m_locale->strings().tr(QStringLiteral("settings_saved"),
        StringParams {{QStringLiteral("what"), QStringLiteral("Temperature threshold")}}));
}

void DesktopSettingsFeedback::info(const QString &message)
{
    m_toasts->info(message);
}

void DesktopSettingsFeedback::warning(const QString &message)
{
    m_toasts->warning(message);
}

} // namespace velstrom
