#include "app/updates_runtime.h"

#include "app/app_context.h"
#include "core/build_info.h"
#include "core/deployment_settings.h"
#include "updates/app_update_service.h"
#include "updates/beta_update_dialog_model.h"
#include "updates/beta_update_gate.h"
#include "updates/installer_signature.h"

namespace velstrom {

UpdatesRuntime::UpdatesRuntime(AppContext &context, Options options, QObject *parent)
    : QObject(parent)
{
    const DeploymentSettings &deployment = context.deployment();
    InstallerTrust trust;
    trust.publisher = deployment.updatePublisher;
    trust.trustAnchorsFile = deployment.updateTrustAnchors;
    m_verifier = createInstallerSignatureVerifier(&context.processes(), trust);

    AppUpdateService::Deps deps;
    deps.http = &context.http();
    deps.prefs = &context.preferences();
    deps.clock = &context.clock();
    deps.processes = &context.processes();
    deps.verifier = m_verifier.get();
    deps.appOrigin = deployment.appOrigin;
    deps.installedVersion = BuildInfo::version();
    deps.installedBuildNumber = BuildInfo::buildNumber();
    m_service = std::make_unique<AppUpdateService>(deps);

    BetaUpdateDialogModel::Deps dialog;
    dialog.service = m_service.get();
    dialog.toasts = &context.toasts();
    dialog.locale = &context.locale();
    m_dialog = std::make_unique<BetaUpdateDialogModel>(dialog);

    BetaUpdateGate::Deps gate;
    gate.service = m_service.get();
    gate.dialog = m_dialog.get();
    gate.minimumWait = options.gateMinimumWait;
    m_gate = std::make_unique<BetaUpdateGate>(gate);

    BetaUpdateDialogModel::setInstance(m_dialog.get());
    BetaUpdateGate::setInstance(m_gate.get());
}

UpdatesRuntime::~UpdatesRuntime()
{
    BetaUpdateDialogModel::setInstance(nullptr);
    BetaUpdateGate::setInstance(nullptr);
}

QCoro::Task<> UpdatesRuntime::checkForBetaUpdate()
{
    co_await m_dialog->checkForBetaUpdate();
}

} // namespace velstrom
