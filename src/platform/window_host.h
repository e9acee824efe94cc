#pragma once

#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariant>

namespace velstrom {

// The native window host behind the channel "com.velstrom/single_instance":
// it owns the top-level window, keeps one process per user and records focus
// requests from second launches. Calls towards the host may throw; the
// program's side ignores those errors.
class WindowHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Program-to-host methods of the channel, by name: "showFromTrayNative",
    // "hideToTrayNative", "toggleMaximizeNative", "minimizeNative",
    // "setStartupReadyNative", "consumePendingFocusNative" (bool result).
    // Throws std::runtime_error for a name the host does not know.
    virtual QVariant invokeMethod(const QString &method) = 0;

    // The window manager side used by the splash and the main window.
    struct Geometry {
        QString title;
        QColor background;
        QSize size;
        QSize minimum;
        QSize maximum;
        bool resizable = true;
        bool maximizable = true;
    };
    virtual void applyGeometry(const Geometry &geometry) = 0; // also hides the system title bar, centres
    virtual void showAndFocus() = 0;
    virtual bool windowVisible() const = 0;
    virtual bool maximized() const = 0;

Q_SIGNALS:
    // Host-to-program calls: "show" and "closeToTray".
    void hostCall(const QString &method);
    void maximizedChanged();
};

} // namespace velstrom
