#pragma once

#include <QString>

namespace velstrom {

class VelstromLocale;
class VelstromToast;

// The toasts the settings pages share: a switch turned on or off, a value
// saved, and plain information or warnings.
class DesktopSettingsFeedback {
public:
    DesktopSettingsFeedback(VelstromToast *toasts, VelstromLocale *locale);

    // "<what> on" / "<what> off" as a success toast.
    void enabled(const QString &what, bool on);
    // "Temperature threshold saved".
    void saved();
    void info(const QString &message);
    void warning(const QString &message);

private:
    VelstromToast *m_toasts;
    VelstromLocale *m_locale;
};

} // namespace velstrom
