#pragma once

#include "desktop/overlay/global_shortcut.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

namespace velstrom {

// A passive key grab of Ctrl + Shift + H on the X11 root window, whatever
// the state of Caps Lock and Num Lock.
class X11GlobalShortcut final : public GlobalShortcut, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11GlobalShortcut(QObject *parent = nullptr);
    ~X11GlobalShortcut() override;

    void start() override;
    QString name() const override { return QStringLiteral("X11 key grab"); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    std::uint8_t keycode() const { return m_keycode; }

private:
    void ungrab();

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_keycode = 0;
    bool m_grabbed = false;
};

} // namespace velstrom
