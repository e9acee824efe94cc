#include "updates/beta_update_gate.h"

#include "updates/app_update_service.h"
#include "updates/beta_update_dialog_model.h"

#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <optional>

namespace velstrom {

namespace {
BetaUpdateGate *g_gate = nullptr;
} // namespace

BetaUpdateGate::BetaUpdateGate(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

void BetaUpdateGate::setInstance(BetaUpdateGate *instance)
{
    g_gate = instance;
}

BetaUpdateGate *BetaUpdateGate::create(QQmlEngine *, QJSEngine *)
{
    if (!g_gate) {
        // Without the update runtime there is nothing to wait for.
        static BetaUpdateGate open {Deps {nullptr, nullptr, std::chrono::milliseconds(0)}};
        open.m_released = true;
        g_gate = &open;
    }
    QQmlEngine::setObjectOwnership(g_gate, QQmlEngine::CppOwnership);
    return g_gate;
}

void BetaUpdateGate::setReleased(bool released)
{
    if (m_released == released)
        return;
    m_released = released;
    Q_EMIT releasedChanged();
}

void BetaUpdateGate::start()
{
    if (!m_deps.service)
        return;
    QCoro::connect(run(), this, [] {});
}

void BetaUpdateGate::stop()
{
    ++m_generation;
    Q_EMIT stopped();
}

QCoro::Task<> BetaUpdateGate::run()
{
    const int generation = ++m_generation;
    QPointer<BetaUpdateGate> guard(this);
    setReleased(false);

    // The minimum wait and the check run side by side.
    auto waited = std::make_shared<bool>(false);
    QTimer minimum;
    minimum.setSingleShot(true);
    connect(&minimum, &QTimer::timeout, this, [waited] { *waited = true; });
    // A gate no longer shown has nothing to hold: the wait ends now, not
    // after the rest of the minimum time.
    connect(this, &BetaUpdateGate::stopped, &minimum, [&minimum] { minimum.start(0); });
    minimum.start(m_deps.minimumWait);

    std::optional<AppUpdateOffer> offer;
    try {
        offer = co_await m_deps.service->checkForUpdate();
    } catch (const std::exception &) {
        offer.reset(); // a failed check shows nothing
    }
    if (!guard)
        co_return;
    if (!*waited && minimum.isActive())
        co_await qCoro(&minimum, &QTimer::timeout);
    if (!guard || generation != m_generation)
        co_return;
    setReleased(true);
    if (offer && m_deps.dialog && m_deps.service->shouldShowPrompt(*offer))
        m_deps.dialog->show(*offer);
}

} // namespace velstrom
