#pragma once

#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace velstrom {

class AppContext;
class AppUpdateService;
class BetaUpdateDialogModel;
class BetaUpdateGate;
class InstallerSignatureVerifier;

// Application updates: the service with this platform's signature check,
// the start-up gate and the dialog, created once.
class UpdatesRuntime final : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds gateMinimumWait {2400};
    };

    UpdatesRuntime(AppContext &context, Options options, QObject *parent = nullptr);
    ~UpdatesRuntime() override;

    AppUpdateService &service() const { return *m_service; }
    BetaUpdateDialogModel &dialog() const { return *m_dialog; }
    BetaUpdateGate &gate() const { return *m_gate; }

    // The settings page's manual check.
    QCoro::Task<> checkForBetaUpdate();

    // The screenshot tour's dialog states, and a sample offer in each.
    static QStringList tourStates();
    void setUpTourState(const QString &state);

private:
    std::unique_ptr<InstallerSignatureVerifier> m_verifier;
    std::unique_ptr<AppUpdateService> m_service;
    std::unique_ptr<BetaUpdateDialogModel> m_dialog;
    std::unique_ptr<BetaUpdateGate> m_gate;
};

} // namespace velstrom
