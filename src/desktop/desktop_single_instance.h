#pragma once

#include <QObject>
#include <QPointer>

namespace velstrom {

class WindowHost;

// The program's side of the channel "com.velstrom/single_instance". Calls to
// the host never raise: a host that fails is simply not obeyed.
class DesktopSingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit DesktopSingleInstance(WindowHost *host, QObject *parent = nullptr);

    // Installs the handler for the host's "show" and "closeToTray"; other names are ignored.
    void registerHandler();

    void showWindowNative();
    void hideWindowNative();
    Q_INVOKABLE void toggleMaximizeNative();
    Q_INVOKABLE void minimizeNative();
    void setStartupReadyNative();
    bool consumePendingFocusNative();

Q_SIGNALS:
    void showRequested();
    void closeToTrayRequested();

private:
    QVariant call(const QString &method);

    QPointer<WindowHost> m_host;
    bool m_registered = false;
};

} // namespace velstrom
