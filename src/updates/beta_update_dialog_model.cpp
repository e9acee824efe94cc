/*
 * Drives the update dialog, from showing an offer through the download to the closing notice, and
 * runs the manual check. installNow carries one run: the service reports back through
 * reportProgress, and m_updating and m_installing mark its phases. While either is set, show keeps
 * the current offer and a second install is refused. Code that resumes after a wait tests a
 * QPointer first, because the model may have been destroyed meanwhile.
 */
#include "updates/beta_update_dialog_model.h"

#include "core/cancellation.h"
#include "core/errors/velstrom_error.h"
#include "core/l10n/velstrom_locale.h"
#include "ui/velstrom_toast.h"
#include "updates/app_update_service.h"
#include "updates/update_download.h"

#include <QQmlEngine>
#include <QTimer>

#include <QCoroTimer>

namespace velstrom {

namespace {
// Not owned. setInstance has to run before QML first calls create, or the engine receives the idle
// dialog and keeps it.
BetaUpdateDialogModel *g_dialog = nullptr;
} // namespace

VelstromError BetaUpdateDialogModel::errorFor(const std::exception_ptr &failure) const
{
    try {
        // Rethrowing recovers the concrete type. An AppUpdateError gets a title for its kind, with
        // its own message as the technical detail; other exceptions, or a missing locale, fall
        // back to the generic conversion.
        std::rethrow_exception(failure);
    } catch (const AppUpdateError &error) {
        if (!m_deps.locale)
            return VelstromError::fromAny(failure, ErrorCodes::generic);
        const VelstromStrings strings = m_deps.locale->strings();
        ErrorOverrides texts;
        texts.technical = QString::fromUtf8(error.what());
        switch (error.kind()) {
        case AppUpdateError::Kind::Download:
            texts.title = strings.tr(QStringLiteral("update_error_download_title"));
            break;
        case AppUpdateError::Kind::Verification:
            texts.title = strings.tr(QStringLiteral("update_error_verify_title"));
            texts.action = strings.tr(QStringLiteral("update_error_verify_action"));
            break;
        case AppUpdateError::Kind::Start:
            texts.title = strings.tr(QStringLiteral("update_error_start_title"));
            break;
        }
        return VelstromError::fromCode(ErrorCodes::generic, texts);
    } catch (...) {
    }
    return VelstromError::fromAny(failure, ErrorCodes::generic);
}

BetaUpdateDialogModel::BetaUpdateDialogModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

// Defaulted here, where Cancellation is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
BetaUpdateDialogModel::~BetaUpdateDialogModel() = default;

void BetaUpdateDialogModel::setInstance(BetaUpdateDialogModel *instance)
{
    g_dialog = instance;
}

BetaUpdateDialogModel *BetaUpdateDialogModel::create(QQmlEngine *, QJSEngine *)
{
    if (!g_dialog) {
        // A window without the update runtime (tests of other screens)
        // gets a dialog that never opens.
        static BetaUpdateDialogModel idle {Deps {}};
        g_dialog = &idle;
    }
    // Without this the QML engine would take ownership and could delete an object that C++ code
    // still holds.
    QQmlEngine::setObjectOwnership(g_dialog, QQmlEngine::CppOwnership);
    return g_dialog;
}

void BetaUpdateDialogModel::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    Q_EMIT openChanged();
}

void BetaUpdateDialogModel::show(const AppUpdateOffer &offer)
{
    // A download under way keeps its own offer and state.
    if (!busy()) {
        m_offer = offer;
        m_error.clear();
        m_progress = 0;
        Q_EMIT offerChanged();
        Q_EMIT stateChanged();
    }
    // Counted even while busy, so that a run started under an earlier showing does not close this
    // one when it ends.
    ++m_showing;
    setOpen(true);
}

void BetaUpdateDialogModel::later()
{
    // A forced offer cannot be postponed, and neither can one whose download is running.
    if (!m_offer || !closable())
        return;
    if (m_deps.service)
        m_deps.service->snooze(*m_offer);
    setOpen(false);
}

void BetaUpdateDialogModel::backdropClicked()
{
    // Closing this way neither postpones the offer nor stops a download.
    if (forced())
        return;
    setOpen(false);
}

void BetaUpdateDialogModel::cancelDownload()
{
    // This only raises the request. The state stays busy until the download ends with an exception
    // and installNow clears it.
    if (m_cancel && m_updating && !m_installing)
        m_cancel->cancel();
}

void BetaUpdateDialogModel::install()
{
    // Starts the run without waiting for it. installNow catches download failures itself and puts
    // them in m_error.
    QCoro::connect(installNow(), this, [] {});
}

void BetaUpdateDialogModel::reportProgress(double progress)
{
    m_progress = progress;
    // The last percent counts as installing, which ends cancelling and the determinate progress
    // bar: 0.98 can still be cancelled, 0.99 cannot.
    if (progress >= 0.99)
        m_installing = true;
    Q_EMIT stateChanged();
}

QCoro::Task<> BetaUpdateDialogModel::installNow()
{
    if (!m_offer || busy() || !m_deps.service)
        co_return;
    QPointer<BetaUpdateDialogModel> guard(this);
    const AppUpdateOffer offer = *m_offer;
    m_updating = true;
    m_installing = false;
    m_error.clear();
    m_progress = 0;
    m_cancel = std::make_unique<Cancellation>();
    Q_EMIT stateChanged();

    const int showing = m_showing;
    // The service holds this raw pointer during the download, so m_cancel must not be reset until
    // the await below has ended.
    const Cancellation *cancel = m_cancel.get();
    auto onProgress = [guard](double progress) {
        if (guard)
            guard->reportProgress(progress);
    };
    std::exception_ptr failure;
    try {
        co_await m_deps.service->downloadAndInstall(offer, onProgress, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // Read before the reset, which discards the flag. A failure after the user cancelled returns
    // the dialog to idle without an error.
    const bool cancelled = m_cancel && m_cancel->cancelled();
    m_cancel.reset();
    if (failure) {
        m_updating = false;
        m_installing = false;
        if (!cancelled)
            m_error = errorFor(failure).toVariantMap();
        Q_EMIT stateChanged();
        co_return;
    }
    m_progress = 1;
    m_installing = true;
    Q_EMIT stateChanged();
    // Closed by the backdrop while downloading: the installer starts, quietly.
    const bool stillShown = m_open && m_showing == showing;
    QTimer delay;
    delay.setSingleShot(true);
    delay.start(m_deps.closeDelay);
    co_await qCoro(delay).waitForTimeout();
    if (!guard)
        co_return;
    // The busy state lasts through the delay, so a second install cannot begin before the dialog
    // closes.
    m_updating = false;
    m_installing = false;
    Q_EMIT stateChanged();
    // m_open is tested again because a backdrop click may have closed the dialog during the delay;
    // the notice is then skipped too.
    if (!stillShown || !m_open)
        co_return;
    setOpen(false);
    if (m_deps.toasts && m_deps.locale)
        m_deps.toasts->showFor(m_deps.locale->strings().tr(QStringLiteral("update_applying_notice")),
            VelstromToast::Kind::Info, m_deps.applyingNotice);
}

QCoro::Task<> BetaUpdateDialogModel::checkForBetaUpdate()
{
    if (!m_deps.service)
        co_return;
    QPointer<BetaUpdateDialogModel> guard(this);
    const std::optional<AppUpdateOffer> offer = co_await m_deps.service->checkForUpdate(true);
    if (!guard)
        co_return;
    if (offer) {
        // A manual check overrides an earlier Later, so the old postponement is dropped before the
        // offer is shown.
        m_deps.service->clearSnooze();
        show(*offer);
        co_return;
    }
    // No offer can mean a failed request or nothing to offer. This second fetch tells them apart,
    // since it gives nullopt only when no manifest could be read.
    const std::optional<AppUpdateManifest> manifest = co_await m_deps.service->fetchManifest(true);
    if (!guard || !m_deps.toasts || !m_deps.locale)
        co_return;
    const VelstromStrings strings = m_deps.locale->strings();
    if (!manifest) {
        m_deps.toasts->showFor(
            strings.tr(QStringLiteral("update_check_failed")), VelstromToast::Kind::Warning, m_deps.failedCheckNotice);
        co_return;
    }
    QString text = strings.tr(QStringLiteral("you_re_on_the_latest_build"));
    const QString version = m_deps.service->installedVersion();
    if (!version.isEmpty()) {
        // The short sentence goes into the longer one as its "text" parameter; without a known
        // version it is shown alone.
        text = strings.tr(QStringLiteral("update_latest_detail"),
            StringParams {{QStringLiteral("text"), text}, {QStringLiteral("version"), version},
                {QStringLiteral("build"), QString::number(m_deps.service->installedBuild())}});
    }
    m_deps.toasts->info(text);
}

// Sets the displayed state without starting a run. With no run behind it m_cancel is empty, so
// cancelDownload does nothing.
void BetaUpdateDialogModel::showState(bool updating, bool installing, double progress, const QVariantMap &error)
{
    m_updating = updating;
    m_installing = installing;
    m_progress = progress;
    m_error = error;
    Q_EMIT stateChanged();
}

} // namespace velstrom
