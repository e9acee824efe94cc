/*
 * Shows one toast at a time and takes it through appearing, waiting and leaving. Requests end up
 * in show(), a coroutine that first dismisses the current toast, then stores the new one and
 * starts its timer. The timer, the host or a newer request leads to dismissCurrent(), which asks
 * the host for an exit animation, waits a limited time and clears the toast. Both coroutines may
 * outlive the object while suspended, so they check a QPointer before touching members again.
 */
#include "ui/velstrom_toast.h"

#include "core/l10n/velstrom_strings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>

#include <QCoroSignal>
#include <QCoroTimer>

namespace velstrom {

namespace {
// Not owning: it turns null when the toast object is destroyed.
QPointer<VelstromToast> s_instance;
}

VelstromToast::VelstromToast(Timings timings, QObject *parent)
    : QObject(parent)
    , m_timings(timings)
{
    m_autoDismiss.setSingleShot(true);
    connect(&m_autoDismiss, &QTimer::timeout, this, [this] { runDetached(dismissCurrent()); });
}

VelstromToast::~VelstromToast() = default;

void VelstromToast::setInstance(VelstromToast *instance)
{
    s_instance = instance;
}

VelstromToast *VelstromToast::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "VelstromToast::create", "the composition root makes the toast before QML loads");
    // Keeps the QML engine from deleting an object that C++ owns.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void VelstromToast::success(const QString &message)
{
    // QCoro tasks start at once: with a host attached and no toast up, the new toast is current
    // before this returns.
    runDetached(show(message, Kind::Success));
}

void VelstromToast::info(const QString &message)
{
    runDetached(show(message, Kind::Info));
}

void VelstromToast::warning(const QString &message)
{
    runDetached(show(message, Kind::Warning));
}

void VelstromToast::userError(const QString &message)
{
    showError(VelstromError::fromCode(
        ErrorCodes::generic, ErrorOverrides {message, VelstromErrorCode::genericAction(), QString()}));
}

void VelstromToast::showError(const VelstromError &error)
{
    const QString code = error.code();
    const QString label = VelstromStrings::current().tr(
        QStringLiteral("copy_code_label"), StringParams {{QStringLiteral("code"), code}});
    // The action is kept inside the toast and runs on a later click, hence the guarded pointer and
    // the code captured by value.
    QPointer<VelstromToast> self(this);
    runDetached(show(error.userMessage(), Kind::Error, label, [self, code] {
        if (self)
            self->copyToClipboard(code);
    }));
}

void VelstromToast::showFor(const QString &message, Kind kind, std::chrono::milliseconds duration)
{
    // Captures nothing: the coroutine outlives this local lambda, and only parameters are copied
    // into its frame.
    auto showAndHold = [](QPointer<VelstromToast> self, QString text, Kind toastKind,
                           std::chrono::milliseconds hold) -> QCoro::Task<> {
        co_await self->show(text, toastKind);
        // Still ours: show() resolves once this toast is on screen.
        if (self && self->m_current && self->m_current->message == text)
            self->m_autoDismiss.start(hold);
    };
    runDetached(showAndHold(QPointer<VelstromToast>(this), message, kind, duration));
}

QCoro::Task<> VelstromToast::show(QString message, Kind kind, QString actionLabel, std::function<void()> action)
{
    if (m_hosts == 0)
        co_return; // nowhere to show it
    QPointer<VelstromToast> self(this);
    // Loop: another request may have put its toast up while we waited.
    while (m_current) {
        co_await dismissCurrent();
        if (!self)
            co_return;
    }
    // Nothing suspends between the loop's last check and this line, so two waiting requests cannot
    // both take the free place. Serials start at 1; serial() returns 0 for no toast.
    m_current = Toast {std::move(message), kind, std::move(actionLabel), std::move(action), ++m_serial};
    Q_EMIT currentChanged();
    m_autoDismiss.start(m_current->action ? m_timings.withAction : m_timings.plain);
}

QCoro::Task<> VelstromToast::dismissCurrent()
{
    // Stopped first, so the old toast's timer cannot fire during the exit or cut short the next
    // toast.
    m_autoDismiss.stop();
    if (!m_current)
        co_return;
    QPointer<VelstromToast> self(this);
    // A second caller joins the running dismissal instead of requesting another exit animation.
    if (m_dismissing) {
        co_await qCoro(this, &VelstromToast::dismissalFinished);
        co_return;
    }
    m_dismissing = true;
    const int serial = m_current->serial;
    if (!m_reducedMotion && m_hosts > 0) {
        // Reset before the signal, because a host may call exitFinished() while handling it. The
        // flag remembers that answer; waiting for a signal already sent would last the whole grace
        // period.
        m_exitDone = false;
        Q_EMIT exitRequested();
        // A host that never answers does not keep the toast up.
        if (!m_exitDone)
            co_await qCoro(this, &VelstromToast::exitAnimationDone, m_timings.exitGrace);
        if (!self)
            co_return;
    }
    // The serial makes sure that only the toast this call began to dismiss is removed.
    if (m_current && m_current->serial == serial) {
        m_current.reset();
        Q_EMIT currentChanged();
    }
    // Cleared before the signal, so a resumed waiter that finds a new toast can start its own
    // dismissal.
    m_dismissing = false;
    Q_EMIT dismissalFinished();
}

QString VelstromToast::message() const
{
    return m_current ? m_current->message : QString();
}

QString VelstromToast::kindName() const
{
    if (!m_current)
        return {};
    switch (m_current->kind) {
    case Kind::Success:
        return QStringLiteral("success");
    case Kind::Error:
        return QStringLiteral("error");
    case Kind::Warning:
        return QStringLiteral("warning");
    case Kind::Info:
        break;
    }
    return QStringLiteral("info");
}

QString VelstromToast::actionLabel() const
{
    return m_current && m_current->action ? m_current->actionLabel : QString();
}

// "Saved" shown twice as a success gives "vl-toast-Saved-success" both times, while serial() tells
// the two apart.
QString VelstromToast::toastKey() const
{
    // An identical toast keeps its identity.
    return m_current ? QStringLiteral("vl-toast-") + m_current->message + u'-' + kindName() : QString();
}

void VelstromToast::setReducedMotion(bool reduced)
{
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    Q_EMIT reducedMotionChanged();
}

void VelstromToast::attachHost()
{
    ++m_hosts;
}

void VelstromToast::detachHost()
{
    // A surplus detach leaves the count at 0. With two hosts, one leaving does not end the exit.
    if (m_hosts > 0)
        --m_hosts;
    if (m_hosts == 0)
        exitFinished(); // a host going away ends any exit it was playing
}

void VelstromToast::exitFinished()
{
    m_exitDone = true;
    Q_EMIT exitAnimationDone();
}

void VelstromToast::dismiss()
{
    runDetached(dismissCurrent());
}

void VelstromToast::triggerAction()
{
    if (!m_current)
        return;
    // A copy, since the action may end the current toast and with it the stored function while it
    // is still running.
    const std::function<void()> action = m_current->action;
    if (action)
        action();
    dismiss();
}

QString VelstromToast::supportText(const QString &code, const QString &technical)
{
    const QString detail = technical.trimmed();
    // Technical text of only whitespace counts as none.
    return detail.isEmpty() ? code : code + QStringLiteral(": ") + technical;
}

void VelstromToast::copySupportText(const QString &code, const QString &technical)
{
    const QString text = supportText(code, technical);
    // Copied before the confirmation, so the text reaches the clipboard even when no host can show
    // the toast.
    copyToClipboard(text);
    success(
        VelstromStrings::current().tr(QStringLiteral("copied_code"), StringParams {{QStringLiteral("code"), text}}));
}

void VelstromToast::copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void VelstromToast::runDetached(QCoro::Task<> task)
{
    // Runs on; errors cannot occur in these steps.
    QCoro::connect(std::move(task), this, [] {});
}

} // namespace velstrom
