/*
 * Assembles the update feature and drives its dialog for the screenshot tour. A signature verifier
 * feeds the update service, the dialog model works on that service, and the gate uses both, so
 * they are created in that order. Dialog and gate share one service and are published as static
 * instances until the destructor clears them. The tour functions bypass the service and put
 * made-up offers straight into the dialog.
 */
#include "app/updates_runtime.h"

#include "app/app_context.h"
#include "core/build_info.h"
#include "core/deployment_settings.h"
#include "core/errors/velstrom_error.h"
#include "updates/app_update_service.h"
#include "updates/beta_update_dialog_model.h"
#include "updates/beta_update_gate.h"
#include "updates/installer_signature.h"

namespace velstrom {

UpdatesRuntime::UpdatesRuntime(AppContext &context, Options options, QObject *parent)
    : QObject(parent)
{
    const DeploymentSettings &deployment = context.deployment();
    // Publisher and trust anchors both come from the deployment, so an installer is judged by the
    // settings of the deployment in use.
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

    // Published only after both objects are complete, since the gate already needs the dialog.
    BetaUpdateDialogModel::setInstance(m_dialog.get());
    BetaUpdateGate::setInstance(m_gate.get());
}

UpdatesRuntime::~UpdatesRuntime()
{
    // Cleared while the objects still exist; the members are freed after this body.
    BetaUpdateDialogModel::setInstance(nullptr);
    BetaUpdateGate::setInstance(nullptr);
}

// These names must match the comparisons in setUpTourState. "offer" has no branch there on purpose
// of its result: it shows the plain offer, as would any unknown name.
QStringList UpdatesRuntime::tourStates()
{
    return {QStringLiteral("offer"), QStringLiteral("forced"), QStringLiteral("preparing"),
        QStringLiteral("downloading"), QStringLiteral("installing"), QStringLiteral("error")};
}

void UpdatesRuntime::setUpTourState(const QString &state)
{
    AppUpdateOffer offer;
    offer.currentVersion = QStringLiteral("1.3.9");
    offer.currentBuild = 57;
    offer.manifest.version = QStringLiteral("1.4.0");
    offer.manifest.build = 58;
    // A forced offer also goes without release notes, so that screenshot shows the dialog with
    // none.
    offer.manifest.force = state == u"forced";
    if (state != u"forced") {
        offer.manifest.notes = QStringLiteral(
            "• Faster transfers to PCs on the same network\n• The stats overlay keeps its place on a second "
            "monitor\n• Fixes for the notebook's checklists");
    }
    offer.downloadUrl = QStringLiteral("https://updates.velstrom.dev/velstrom-1.4.0.exe");
    offer.manifest.windowsUrl = offer.downloadUrl;
    // Resets what an earlier tour state left behind, such as the 0.42 progress or an error,
    // because the same dialog model is reused.
    m_dialog->showState(false, false, 0, {});
    m_dialog->show(offer);
    // Progress runs from 0 while preparing through 0.42 while downloading to 1 while installing;
    // the second flag is set for installing alone.
    if (state == u"preparing")
        m_dialog->showState(true, false, 0, {});
    else if (state == u"downloading")
        m_dialog->showState(true, false, 0.42, {});
    else if (state == u"installing")
        m_dialog->showState(true, true, 1, {});
    else if (state == u"error") {
        // Title and action come from the current language's strings, while the technical line is
        // fixed text. The error travels to the dialog as a map; the other states pass an empty
        // one.
        const VelstromStrings strings = VelstromStrings::current();
        ErrorOverrides texts;
        texts.title = strings.tr(QStringLiteral("update_error_verify_title"));
        texts.action = strings.tr(QStringLiteral("update_error_verify_action"));
        texts.technical = QStringLiteral("The installer is signed by /CN=Someone Else, not by CN=Velstrom Development");
        const VelstromError error = VelstromError::fromCode(ErrorCodes::generic, texts);
        m_dialog->showState(false, false, 0, error.toVariantMap());
    }
}

QCoro::Task<> UpdatesRuntime::checkForBetaUpdate()
{
    // Finishes when the dialog model's own check does. That model is owned here, so the runtime
    // must stay alive until then.
    co_await m_dialog->checkForBetaUpdate();
}

} // namespace velstrom
