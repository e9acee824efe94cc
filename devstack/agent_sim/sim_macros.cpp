/*
 * Stores macros in memory and plays them back by logging their steps; only the "wait" steps have
 * an effect, as a delay. handle() routes a request to list, store, remove or run, and store() lets
 * a macro in only after validate() found no problem. run() gives back a deferred response, whose
 * function starts a chain of runStep() calls on timers, and the end of that chain sends the
 * answer. Several runs can overlap, since each carries its own copy of the macro and its own run
 * number.
 */
#include "sim_macros.h"

#include <QJsonDocument>
#include <QStringList>
#include <QTimer>

#include <cmath>

namespace velstrom::sim {

namespace {

// Matched with case. A new type without fields needs only an entry here; one with fields also
// needs a branch in validateStep().
const QStringList stepTypes
    = {QStringLiteral("wake"), QStringLiteral("unlock"), QStringLiteral("lock"), QStringLiteral("sleep"),
        QStringLiteral("shutdown"), QStringLiteral("restart"), QStringLiteral("wait"), QStringLiteral("launch_app"),
        QStringLiteral("launch_game"), QStringLiteral("open_url"), QStringLiteral("mute"), QStringLiteral("notify")};

SimResponse json(int status, const QJsonObject &value)
{
    return {status, QJsonDocument(value).toJson(QJsonDocument::Compact)};
}

SimResponse error(int status, const QString &message)
{
    return json(status, QJsonObject {{QStringLiteral("error"), message}});
}

// Nothing when `key` is absent or a text of sane length; else the problem.
std::optional<QString> optionalText(const QJsonObject &step, const QString &key)
{
    const QJsonValue value = step.value(key);
    // Undefined means the key is absent; an explicit null is present, is not a string, and so is
    // refused below.
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        return QStringLiteral("\"%1\" must be a text").arg(key);
    // A text of exactly maxTextLength still passes.
    if (value.toString().size() > SimMacros::maxTextLength)
        return QStringLiteral("\"%1\" is too long").arg(key);
    return std::nullopt;
}

// Trimming serves only the test for emptiness; the step keeps its text as sent. The length limit
// comes from optionalText().
std::optional<QString> requiredText(const QJsonObject &step, const QString &key)
{
    if (!step.value(key).isString() || step.value(key).toString().trimmed().isEmpty())
        return QStringLiteral("\"%1\" must be a non-empty text").arg(key);
    return optionalText(step, key);
}

// Gives the first problem found, without the step's number, which validate() puts in front. Keys
// that are not known for the type are ignored, not refused.
std::optional<QString> validateStep(const QJsonObject &step)
{
    const QString type = step.value(QLatin1String("type")).toString();
    // A missing type reads as an empty text, which is not in the list either.
    if (!stepTypes.contains(type))
        return QStringLiteral("unknown step type \"%1\"").arg(type);
    if (type == u"wait") {
        const QJsonValue seconds = step.value(QLatin1String("seconds"));
        // The test for a finite number comes first because NaN would slip through both comparisons
        // below.
        if (!seconds.isDouble() || !std::isfinite(seconds.toDouble()))
            return QStringLiteral("\"seconds\" must be a number");
        // Both ends are allowed. The limits apply to the value as sent, before m_waitScale
        // shortens or stretches it.
        if (seconds.toDouble() < 0.5 || seconds.toDouble() > 300)
            return QStringLiteral("\"seconds\" must be between 0.5 and 300");
        return std::nullopt;
    }
    // Types without a branch below, such as "lock", leave both lists empty and pass.
    QStringList required;
    QStringList optional;
    if (type == u"launch_app") {
        required = {QStringLiteral("app_name")};
        optional = {QStringLiteral("path")};
    } else if (type == u"launch_game") {
        required = {QStringLiteral("game_id")};
        optional = {QStringLiteral("launcher"), QStringLiteral("game_name")};
    } else if (type == u"open_url") {
        optional = {QStringLiteral("url")};
    } else if (type == u"notify") {
        optional = {QStringLiteral("title"), QStringLiteral("body")};
    }
    for (const QString &key : required) {
        if (auto problem = requiredText(step, key))
            return problem;
    }
    for (const QString &key : optional) {
        if (auto problem = optionalText(step, key))
            return problem;
    }
    return std::nullopt;
}

} // namespace

// `waitScale` multiplies the length of "wait" steps: 1 is real time, and 0.01 turns 300 seconds
// into 3.
SimMacros::SimMacros(double waitScale, Log log, QObject *parent)
    : QObject(parent)
    , m_waitScale(waitScale)
    , m_log(std::move(log))
{
}

// Gives the first problem, or nothing when the body can be stored. It changes no state.
std::optional<QString> SimMacros::validate(const QJsonObject &body)
{
    const QJsonValue name = body.value(QLatin1String("name"));
    if (!name.isString() || name.toString().trimmed().isEmpty())
        return QStringLiteral("\"name\" must be a non-empty text");
    // Measured before store() trims the name, so surrounding spaces count.
    if (name.toString().size() > 200)
        return QStringLiteral("\"name\" is too long");
    if (auto problem = optionalText(body, QStringLiteral("description")))
        return problem;
    const QJsonValue actions = body.value(QLatin1String("actions"));
    if (!actions.isArray() || actions.toArray().isEmpty())
        return QStringLiteral("\"actions\" must be a non-empty list");
    if (actions.toArray().size() > maxSteps)
        return QStringLiteral("at most %1 steps").arg(maxSteps);
    // Counts from one, as the log does, which gives messages like: step 2: "seconds" must be a
    // number.
    int index = 0;
    for (const QJsonValue &step : actions.toArray()) {
        ++index;
        if (!step.isObject())
            return QStringLiteral("step %1 is not an object").arg(index);
        if (auto problem = validateStep(step.toObject()))
            return QStringLiteral("step %1: %2").arg(index).arg(*problem);
    }
    return std::nullopt;
}

// Puts the type first, then the other keys in the object's sorted order, not as the client sent
// them: a wait of 2.5 reads "wait seconds=2.5". A value that is neither number nor text shows as
// empty.
QString SimMacros::describe(const QJsonObject &step)
{
    QStringList parts {step.value(QLatin1String("type")).toString()};
    for (auto it = step.begin(); it != step.end(); ++it) {
        if (it.key() == u"type")
            continue;
        const QString value = it.value().isDouble() ? QString::number(it.value().toDouble()) : it.value().toString();
        parts << it.key() + QLatin1Char('=') + value;
    }
    return parts.join(QLatin1Char(' '));
}

// Nothing means that no macro route matched, which includes a known path with another method, so
// the caller can try its other routes.
std::optional<SimResponse> SimMacros::handle(const SimRequest &request)
{
    const QString &path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (get && path == u"/macros")
        return list();
    if (post && path == u"/macros/create")
        return store(request, QString());
    // 15 is the length of "/macros/update/", so "/macros/update/m3" gives "m3". The numbers below
    // must follow their prefixes in the same way.
    if (post && path.startsWith(u"/macros/update/"))
        return store(request, path.mid(15));
    if (post && path.startsWith(u"/macros/run/"))
        return run(path.mid(12));
    if (request.method == "DELETE" && path.startsWith(u"/macros/delete/"))
        return remove(path.mid(15));
    return std::nullopt;
}

SimResponse SimMacros::list() const
{
    return json(200, QJsonObject {{QStringLiteral("macros"), m_macros}});
}

// Gives -1 for an unknown id. The index holds only until m_macros changes, so use it at once.
qsizetype SimMacros::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_macros.size(); ++i) {
        if (m_macros.at(i).toObject().value(QLatin1String("id")).toString() == id)
            return i;
    }
    return -1;
}

// An empty `id` creates a macro, another one replaces the macro with that id. The body is checked
// before the id, so a bad body for an unknown id gets 400, not 404. Nothing is stored until both
// checks pass.
SimResponse SimMacros::store(const SimRequest &request, const QString &id)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return error(400, QStringLiteral("the body must be a JSON object"));
    const QJsonObject body = document.object();
    if (auto problem = validate(body))
        return error(400, *problem);
    const qsizetype existing = id.isEmpty() ? -1 : indexOf(id);
    if (!id.isEmpty() && existing < 0)
        return error(404, QStringLiteral("no macro with that id"));
    // Only these four fields are kept, and other keys of the body are dropped. An id is drawn from
    // the counter only here, so a deleted macro's id is not given out again.
    QJsonObject macro {{QStringLiteral("id"), id.isEmpty() ? QStringLiteral("m%1").arg(m_nextId++) : id},
        {QStringLiteral("name"), body.value(QLatin1String("name")).toString().trimmed()},
        {QStringLiteral("description"), body.value(QLatin1String("description")).toString().trimmed()},
        {QStringLiteral("actions"), body.value(QLatin1String("actions"))}};
    // An update keeps the macro's place in the list.
    if (existing < 0)
        m_macros.append(macro);
    else
        m_macros.replace(existing, macro);
    m_log(existing < 0 ? QStringLiteral("Macro created") : QStringLiteral("Macro updated"),
        QStringLiteral("%1 (%2 steps)")
            .arg(macro.value(QLatin1String("name")).toString())
            .arg(macro.value(QLatin1String("actions")).toArray().size()));
    return json(200, QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("macro"), macro}});
}

SimResponse SimMacros::remove(const QString &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return error(404, QStringLiteral("no macro with that id"));
    // Logged before the removal, as the name is read from the entry about to go.
    m_log(QStringLiteral("Macro deleted"), m_macros.at(index).toObject().value(QLatin1String("name")).toString());
    m_macros.removeAt(index);
    return json(200, QJsonObject {{QStringLiteral("ok"), true}});
}

SimResponse SimMacros::run(const QString &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return error(404, QStringLiteral("no macro with that id"));
    // The run works on a copy: an edit or a delete meanwhile does not change it.
    QJsonObject macro = m_macros.at(index).toObject();
    // The number goes into the copy only, so list() does not show it. It tells the log lines of
    // overlapping runs apart.
    macro.insert(QStringLiteral("run"), m_nextRun++);
    SimResponse response;
    // Runs only when the server calls it with the reply function; until then no step has been
    // logged.
    response.deferred = [this, macro](SimReply reply) {
        m_log(QStringLiteral("Macro started"),
            QStringLiteral("run %1: %2 (%3 steps)")
                .arg(macro.value(QLatin1String("run")).toInt())
                .arg(macro.value(QLatin1String("name")).toString())
                .arg(macro.value(QLatin1String("actions")).toArray().size()));
        runStep(macro, 0, std::move(reply));
    };
    return response;
}

// Logs one step and schedules the next. The chain does not ask whether the client is still there:
// the run goes on to its end, and the reply then does nothing.
void SimMacros::runStep(QJsonObject macro, int step, SimReply reply)
{
    const QJsonArray actions = macro.value(QLatin1String("actions")).toArray();
    const int run = macro.value(QLatin1String("run")).toInt();
    // Reached one call after the last step, so a closing "wait" is over before the answer goes
    // out. With two steps the calls are 0, 1 and then 2, which replies.
    if (step >= actions.size()) {
        m_log(QStringLiteral("Macro completed"),
            QStringLiteral("run %1: %2").arg(run).arg(macro.value(QLatin1String("name")).toString()));
        reply(json(200,
            QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("status"), QStringLiteral("completed")},
                {QStringLiteral("steps"), actions.size()}}));
        return;
    }
    const QJsonObject action = actions.at(step).toObject();
    m_log(QStringLiteral("Macro step"),
        QStringLiteral("run %1 step %2/%3: %4").arg(run).arg(step + 1).arg(actions.size()).arg(describe(action)));
    // Other steps keep zero and take no time of their own.
    double waitMs = 0;
    if (action.value(QLatin1String("type")).toString() == u"wait")
        waitMs = action.value(QLatin1String("seconds")).toDouble() * 1000.0 * m_waitScale;
    // Even a zero delay goes through the event loop, so long macros do not nest calls and other
    // connections get their turn. With `this` as context, the timer is dropped if the object is
    // destroyed. 2.5 seconds at a scale of 0.1 make 250 ms.
    QTimer::singleShot(static_cast<int>(std::lround(waitMs)), this,
        [this, macro, step, reply = std::move(reply)]() mutable { runStep(macro, step + 1, std::move(reply)); });
}

} // namespace velstrom::sim
