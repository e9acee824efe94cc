/*
 * Runs through a list of shortcut backends until one registers, and presents the winner as if it
 * were the only one. Each failure stores its reason and queues the next attempt, and a success
 * forwards that backend's activations. If the list runs out, the collected reasons go out with the
 * unavailable signal.
 */
#include "desktop/overlay/global_shortcut.h"

#include <QLoggingCategory>
#include <QStringList>

namespace velstrom {

namespace {
Q_LOGGING_CATEGORY(lcShortcut, "velstrom.shortcut")
}

GlobalShortcutChain::GlobalShortcutChain(std::vector<std::unique_ptr<GlobalShortcut>> backends, QObject *parent)
    : GlobalShortcut(parent)
    , m_backends(std::move(backends))
{
}

GlobalShortcutChain::~GlobalShortcutChain() = default;

void GlobalShortcutChain::start()
{
    // A second call would start another backend while an earlier one may still be waiting to
    // report.
    if (m_started)
        return;
    m_started = true;
    tryNext();
}

QString GlobalShortcutChain::name() const
{
    return m_active ? m_active->name() : QString();
}

void GlobalShortcutChain::tryNext()
{
    if (m_next >= m_backends.size()) {
        const QString reasons = m_reasons.isEmpty() ? QStringLiteral("no backend") : m_reasons.join(u"; ");
        qCWarning(lcShortcut).noquote() << QStringLiteral(
            "Ctrl + Shift + H is not available as a global shortcut here (%1); the tray menu still toggles the overlay")
                                               .arg(reasons);
        Q_EMIT unavailable(m_reasons.join(u"; "));
        return;
    }
    GlobalShortcut *backend = m_backends[m_next++].get();
    // Both handlers are connected before start(), because a backend may report from inside that
    // call.
    connect(
        backend, &GlobalShortcut::registered, this,
        [this, backend] {
            m_active = backend;
            // Activations are forwarded only from the backend that registered.
            connect(backend, &GlobalShortcut::activated, this, &GlobalShortcut::activated);
            Q_EMIT registered();
        },
        Qt::SingleShotConnection);
    connect(
        backend, &GlobalShortcut::unavailable, this,
        [this, backend](const QString &reason) {
            m_reasons << backend->name() + QStringLiteral(": ") + reason;
            // A backend may fail inside start(): let it unwind first.
            QMetaObject::invokeMethod(this, &GlobalShortcutChain::tryNext, Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    backend->start();
}

} // namespace velstrom
