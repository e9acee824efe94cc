#include "desktop/overlay/windows_global_shortcut.h"

#include <QCoreApplication>

#include <windows.h>

namespace velstrom {

namespace {
// Any id of this process's own range; one hot key only.
constexpr int hotKeyId = 0x5648;
} // namespace

WindowsGlobalShortcut::WindowsGlobalShortcut(QObject *parent)
    : GlobalShortcut(parent)
{
}

WindowsGlobalShortcut::~WindowsGlobalShortcut()
{
    if (m_registered) {
        UnregisterHotKey(nullptr, hotKeyId);
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void WindowsGlobalShortcut::start()
{
    // Thread hot key: WM_HOTKEY arrives in this thread's message queue.
    if (!RegisterHotKey(nullptr, hotKeyId, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'H')) {
        Q_EMIT unavailable(QStringLiteral("error %1").arg(GetLastError()));
        return;
    }
    m_registered = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
    Q_EMIT registered();
}

bool WindowsGlobalShortcut::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "windows_generic_MSG" || !message)
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message != WM_HOTKEY || msg->wParam != hotKeyId)
        return false;
    Q_EMIT activated();
    return true;
}

} // namespace velstrom
