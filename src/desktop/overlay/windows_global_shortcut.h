/*
 * Combines a global shortcut and a native event filter in one object, so what start() sets up can
 * be answered by nativeEventFilter() as Qt passes native messages to it.
 */
#pragma once

#include "desktop/overlay/global_shortcut.h"

#include <QAbstractNativeEventFilter>

namespace velstrom {

// A system-wide hot key (RegisterHotKey) for Ctrl + Shift + H.
class WindowsGlobalShortcut final : public GlobalShortcut, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit WindowsGlobalShortcut(QObject *parent = nullptr);
    ~WindowsGlobalShortcut() override;

    void start() override;
    QString name() const override { return QStringLiteral("Windows hot key"); }
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    bool m_registered = false;
};

} // namespace velstrom
