#pragma once

#include "desktop/overlay/global_shortcut.h"

#include <QDBusObjectPath>
#include <QVariantMap>

namespace velstrom {

// The desktop portal's GlobalShortcuts interface (Wayland and portal-aware
// X11 desktops): a session, one bound shortcut, its Activated signal. The
// desktop may show the user a dialog to confirm the binding.
class PortalGlobalShortcut final : public GlobalShortcut {
    Q_OBJECT
public:
    static inline const QString shortcutId = QStringLiteral("toggle-stats-overlay");

    explicit PortalGlobalShortcut(QObject *parent = nullptr);
    ~PortalGlobalShortcut() override;

    void start() override;
    QString name() const override { return QStringLiteral("desktop portal"); }

private Q_SLOTS:
    void onSessionCreated(uint response, const QVariantMap &results);
    void onShortcutsBound(uint response, const QVariantMap &results);
    void onActivated(
        const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);

private:
    // The request object a call with `token` will answer on.
    QString requestPath(const QString &token) const;
    bool listenForResponse(const QString &path, const char *slot);
    void fail(const QString &reason);

    QString m_session;
    bool m_done = false;
};

} // namespace velstrom
