#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class AppUpdateService;
class BetaUpdateDialogModel;

// Holds the boot screen over the signed-in content for a minimum time while
// the first update check runs, then lets the content in and, with an offer
// worth showing, opens the dialog.
class BetaUpdateGate final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BetaUpdateGateModel)
    QML_SINGLETON
    Q_PROPERTY(bool released READ released NOTIFY releasedChanged)
public:
    struct Deps {
        AppUpdateService *service = nullptr;
        BetaUpdateDialogModel *dialog = nullptr;
        std::chrono::milliseconds minimumWait {2400};
    };

    explicit BetaUpdateGate(Deps deps, QObject *parent = nullptr);

    static void setInstance(BetaUpdateGate *instance);
    static BetaUpdateGate *create(QQmlEngine *, QJSEngine *);

    bool released() const { return m_released; }

    // Called each time the gate is shown (every sign-in).
    Q_INVOKABLE void start();
    // Called when the gate is no longer shown: a late check shows nothing.
    Q_INVOKABLE void stop();
    QCoro::Task<> run();

Q_SIGNALS:
    void releasedChanged();
    // Emitted by stop(); a run still holding the gate ends its wait.
    void stopped();

private:
    void setReleased(bool released);

    Deps m_deps;
    bool m_released = false;
    int m_generation = 0;
};

} // namespace velstrom
