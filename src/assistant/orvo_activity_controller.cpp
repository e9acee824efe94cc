/*
 * Shows the progress of a pending reply as a trail of steps. start() picks the steps from the
 * wording of the prompt and starts a repeating timer; each tick runs advance(), which finishes one
 * step and activates the next. The trail moves by the clock alone and learns of the real outcome
 * only through complete(), which stops the timer, relabels steps and appends a closing one. The
 * steps, the phase and the completed flag are shared by these methods, and changed() announces
 * their updates until dispose() silences it.
 */
#include "assistant/orvo_activity_controller.h"

#include <QRegularExpression>

namespace velstrom {

namespace {

QString kindName(OrvoActivityKind kind)
{
    switch (kind) {
    case OrvoActivityKind::connect:
        return QStringLiteral("connect");
    case OrvoActivityKind::route:
        return QStringLiteral("route");
    case OrvoActivityKind::think:
        return QStringLiteral("think");
    case OrvoActivityKind::tools:
        return QStringLiteral("tools");
    case OrvoActivityKind::search:
        return QStringLiteral("search");
    case OrvoActivityKind::write:
        return QStringLiteral("write");
    case OrvoActivityKind::done:
        return QStringLiteral("done");
    case OrvoActivityKind::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enum; leaving out a default case lets compilers warn
    // when a new kind is not handled.
    return {};
}

// The id is the kind's name, which is unique in a fresh trail because start() adds each kind at
// most once.
OrvoActivityStep step(OrvoActivityKind kind, const QString &label)
{
    return OrvoActivityStep {kindName(kind), kind, label, std::nullopt, false, false};
}

QString shortened(const QString &text, qsizetype limit)
{
    // A text of exactly the limit stays whole. With limit 120, one of 121 characters becomes its
    // first 117 plus the ellipsis, 118 in all.
    return text.size() > limit ? text.left(limit - 3) + QStringLiteral("…") : text;
}

} // namespace

QVariantMap OrvoActivityStep::toVariant() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("kind"), kindName(kind)}, {QStringLiteral("label"), label},
        {QStringLiteral("detail"), detail.value_or(QString())}, {QStringLiteral("done"), done},
        {QStringLiteral("active"), active}};
}

OrvoActivityController::OrvoActivityController(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_timer.setInterval(m_options.phaseInterval);
    connect(&m_timer, &QTimer::timeout, this, &OrvoActivityController::advance);
}

OrvoActivityController::OrvoActivityController(QObject *parent)
    : OrvoActivityController(Options {}, parent)
{
}

bool OrvoActivityController::wantsTools(const QString &prompt)
{
    // Whole words only: "temp" matches but "temperature" does not. "open" needs a word after it,
    // and "type", "press" and "click" need a blank followed by another word. The pattern is lower
    // case, hence the lowered prompt below.
    static const QRegularExpression tools(QStringLiteral(
        "\\b(lock|unlock|wake|sleep|mute|launch|open\\s+\\w+|stats?|cpu|gpu|temp|ram|screenshot|shutdown|"
        "restart|reboot|type\\s|hotkey|press\\s|click|cowork|automation|macro|gaming|steam|discord|vc|"
        "voice)\\b"));
    return tools.match(prompt.toLower()).hasMatch();
}

bool OrvoActivityController::wantsSearch(const QString &prompt)
{
    static const QRegularExpression search(
        QStringLiteral("\\b(news|price|prices|release|released|today|latest|current|search|google|weather|stock)\\b"));
    // Tools win over search: "latest steam news" holds words of both lists and counts as a tools
    // prompt.
    return !wantsTools(prompt) && search.match(prompt.toLower()).hasMatch();
}

void OrvoActivityController::start(const QString &prompt, const QString &routeLabel)
{
    // The old trail's timer stops first, and the phase and completed flag are reset, so a
    // controller can be started again after complete().
    m_timer.stop();
    m_completed = false;
    m_phase = 0;
    m_prompt = shortened(prompt.trimmed(), 120);
    // Judged on the full prompt, not the shortened copy, so a keyword beyond the cut still counts.
    const bool tools = wantsTools(prompt);
    const bool search = !tools && wantsSearch(prompt);
    const QString route = routeLabel.isEmpty() ? m_options.defaultRouteLabel : routeLabel;
    QList<OrvoActivityStep> steps {step(OrvoActivityKind::connect, QStringLiteral("Connecting to Orvo")),
        step(OrvoActivityKind::route, QStringLiteral("Routing to ") + route),
        step(OrvoActivityKind::think, QStringLiteral("Thinking"))};
    steps.first().active = true;
    if (tools)
        steps.append(step(OrvoActivityKind::tools, QStringLiteral("Preparing PC tools")));
    if (search)
        steps.append(step(OrvoActivityKind::search, QStringLiteral("Checking web context")));
    steps.append(step(OrvoActivityKind::write, QStringLiteral("Writing reply")));
    m_steps = steps;
    if (!m_disposed)
        Q_EMIT changed();
    m_timer.start();
}

void OrvoActivityController::advance()
{
    // A tick after complete() must not touch the finished trail, and one past the last step has
    // nothing left to move.
    if (m_completed || m_phase >= m_steps.size())
        return;
    QList<OrvoActivityStep> steps = m_steps;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        OrvoActivityStep &current = steps[i];
        // In phase 0 the first tick finishes step 0 and activates step 1. On the last step no
        // successor exists, so the whole trail is done with nothing active: four steps take four
        // ticks, 3 seconds at the default 750 ms.
        if (i <= m_phase) {
            current.done = true;
            current.active = false;
        } else if (i == m_phase + 1) {
            current.done = false;
            current.active = true;
        } else {
            current.active = false;
        }
    }
    m_steps = steps;
    ++m_phase;
    if (m_phase >= m_steps.size())
        m_timer.stop();
    if (!m_disposed)
        Q_EMIT changed();
}

void OrvoActivityController::complete(const std::optional<QString> &errorText, bool ok,
    const std::optional<QString> &routeLabel, bool toolsUsed, bool webSearch)
{
    m_timer.stop();
    m_completed = true;
    QList<OrvoActivityStep> steps;
    // Steps the timer had not reached are marked done as well, since the reply is final. Labels
    // change only where the outcome is known: a tools step keeps "Preparing PC tools" when no
    // tools ran.
    for (OrvoActivityStep current : m_steps) {
        current.done = true;
        current.active = false;
        if (current.kind == OrvoActivityKind::route && routeLabel && !routeLabel->isEmpty())
            current.label = QStringLiteral("Routed to ") + *routeLabel;
        else if (current.kind == OrvoActivityKind::tools && toolsUsed) {
            current.label = QStringLiteral("Ran PC tools");
            current.detail = QStringLiteral("Actions executed on your computer");
        } else if (current.kind == OrvoActivityKind::search && webSearch)
            current.label = QStringLiteral("Used web search");
        else if (current.kind == OrvoActivityKind::write)
            current.label = ok ? QStringLiteral("Reply ready") : QStringLiteral("Stopped");
        steps.append(current);
    }
    // The error text is shown only for a failed reply that has one. A failure without text ends in
    // "Finished with errors", and a text passed along with ok is ignored.
    if (!ok && errorText && !errorText->isEmpty()) {
        OrvoActivityStep failed = step(OrvoActivityKind::error, shortened(*errorText, 90));
        failed.done = true;
        steps.append(failed);
    } else {
        OrvoActivityStep finished
            = step(OrvoActivityKind::done, ok ? QStringLiteral("Done") : QStringLiteral("Finished with errors"));
        finished.done = true;
        steps.append(finished);
    }
    m_steps = steps;
    if (!m_disposed)
        Q_EMIT changed();
}

void OrvoActivityController::stop()
{
    m_timer.stop();
}

void OrvoActivityController::dispose()
{
    stop();
    // No method clears this flag, so changed() stays silent from here on even if the steps still
    // change.
    m_disposed = true;
}

std::optional<OrvoActivityStep> OrvoActivityController::currentStep() const
{
    // The active step comes first, then the last finished one, which after complete() is the
    // closing step, then the first of the trail. Only an empty trail gives none.
    for (const OrvoActivityStep &current : m_steps) {
        if (current.active)
            return current;
    }
    for (qsizetype i = m_steps.size() - 1; i >= 0; --i) {
        if (m_steps.at(i).done)
            return m_steps.at(i);
    }
    if (!m_steps.isEmpty())
        return m_steps.constFirst();
    return std::nullopt;
}

QVariantList OrvoActivityController::stepsVariant() const
{
    QVariantList list;
    for (const OrvoActivityStep &current : m_steps)
        list.append(current.toVariant());
    return list;
}

QVariantMap OrvoActivityController::currentStepVariant() const
{
    const std::optional<OrvoActivityStep> current = currentStep();
    return current ? current->toVariant() : QVariantMap();
}

} // namespace velstrom
