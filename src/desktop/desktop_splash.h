#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace velstrom {

class WindowHost;

// The 360 x 440 splash that grows once into the 1280 x 720 main window.
class DesktopSplash final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSplash READ isSplash NOTIFY expandedChanged)
public:
    DesktopSplash(WindowHost *host, std::function<bool()> isDark, QObject *parent = nullptr);

    bool isSplash() const { return !m_expanded; }
    bool expanded() const { return m_expanded; }

    void prepareSplash();
    Q_INVOKABLE void expandToMain();

Q_SIGNALS:
    void expandedChanged();

private:
    QPointer<WindowHost> m_host;
    std::function<bool()> m_isDark;
    bool m_expanded = false;
    bool m_preparing = false;
};

// Start-up's window step: the splash, or failing that a plain main-window frame.
void initDesktopWindowChrome(DesktopSplash &splash, WindowHost *host, bool dark);

} // namespace velstrom
