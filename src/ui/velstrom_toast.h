#pragma once

#include "core/errors/velstrom_error.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

// The application-wide transient message presenter. One toast at a time: a
// new one waits for the old one's exit animation, and every toast is closed
// by its own timer only. The QML host (ToastHost) draws the current toast and
// plays the animations.
class VelstromToast final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(QString kind READ kindName NOTIFY currentChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)
    Q_PROPERTY(QString toastKey READ toastKey NOTIFY currentChanged)
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)

public:
    enum class Kind { Success, Error, Warning, Info };
    Q_ENUM(Kind)

    struct Timings {
        std::chrono::milliseconds plain {3000};
        std::chrono::milliseconds withAction {6000};
        // How long an exit animation may take before the toast goes anyway.
        std::chrono::milliseconds exitGrace {1000};
    };

    // Not default-constructible on purpose: QML must get the instance from create().
    explicit VelstromToast(Timings timings, QObject *parent = nullptr);
    ~VelstromToast() override;

    // The instance the composition root made; QML receives this one.
    static void setInstance(VelstromToast *instance);
    static VelstromToast *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void success(const QString &message);
    Q_INVOKABLE void info(const QString &message);
    Q_INVOKABLE void warning(const QString &message);
    // An error toast for "VL-GEN-001" with message as title and a copy-code action.
    Q_INVOKABLE void userError(const QString &message);
    // An error toast with the error's message and a copy-code action.
    void showError(const VelstromError &error);
    // A toast without action that stays for `duration` instead of the usual time.
    void showFor(const QString &message, Kind kind, std::chrono::milliseconds duration);

    // Resolves when the toast is on screen (or was dropped: no host).
    QCoro::Task<> show(QString message, Kind kind, QString actionLabel = {}, std::function<void()> action = {});
    // Resolves when no toast is on screen.
    QCoro::Task<> dismissCurrent();

    bool shown() const { return m_current.has_value(); }
    QString message() const;
    QString kindName() const;
    QString actionLabel() const;
    QString toastKey() const;
    int serial() const { return m_current ? m_current->serial : 0; }
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);

    // Called by the host.
    Q_INVOKABLE void attachHost();
    Q_INVOKABLE void detachHost();
    Q_INVOKABLE void exitFinished();
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void triggerAction();

    // What the error banner copies: the code, or "code: technical" when there
    // is technical text. Copies it and confirms with a toast.
    static QString supportText(const QString &code, const QString &technical);
    Q_INVOKABLE void copySupportText(const QString &code, const QString &technical);

Q_SIGNALS:
    void currentChanged();
    void reducedMotionChanged();
    // The host plays its exit animation, then calls exitFinished().
    void exitRequested();
    void exitAnimationDone();
    void dismissalFinished();

private:
    struct Toast {
        QString message;
        Kind kind = Kind::Info;
        QString actionLabel;
        std::function<void()> action;
        int serial = 0;
    };

    void copyToClipboard(const QString &text);
    void runDetached(QCoro::Task<> task);

    Timings m_timings;
    QTimer m_autoDismiss;
    std::optional<Toast> m_current;
    int m_serial = 0;
    int m_hosts = 0;
    bool m_dismissing = false;
    bool m_exitDone = false;
    bool m_reducedMotion = false;
};

} // namespace velstrom
