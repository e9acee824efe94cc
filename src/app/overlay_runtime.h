#pragma once

#include <QObject>

#include <memory>

namespace velstrom {

class AppContext;
class DesktopRuntime;
class GlobalShortcut;
class HudWindow;
class OverlaySettingsModel;
class StatsOverlayModel;

// The stats overlay: the card's and the settings panel's view-models, the
// gaming form's window and the global shortcut, created once and registered
// with the shell's overlay destination and card.
class OverlayRuntime final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Off for the screenshot tour: it must not take a key from the desktop.
        bool globalShortcut = true;
    };

    OverlayRuntime(AppContext &context, DesktopRuntime &desktop, Options options, QObject *parent = nullptr);
    ~OverlayRuntime() override;

    OverlaySettingsModel &settings() const { return *m_settings; }
    StatsOverlayModel &card() const { return *m_card; }
    HudWindow &hudWindow() const { return *m_hudWindow; }
    GlobalShortcut *shortcut() const { return m_shortcut.get(); }

private:
    std::unique_ptr<OverlaySettingsModel> m_settings;
    std::unique_ptr<HudWindow> m_hudWindow;
    std::unique_ptr<StatsOverlayModel> m_card;
    std::unique_ptr<GlobalShortcut> m_shortcut;
};

} // namespace velstrom
