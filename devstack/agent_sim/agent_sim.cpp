/*
 * Answers the HTTP requests of a simulated PC agent by passing each one to the part that holds the
 * matching state: figures, library, macros, phone, clipboard or files. A request enters through
 * the server's callback into handle(), which settles the open ping, the credentials and the JSON
 * syntax before route() picks a handler by path and method. Launches, notifications, macros and
 * pairing codes share one activity record in the library. The options are kept for the whole run,
 * and the chat mode among them can be switched while it runs.
 */
#include "agent_sim.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cstdio>

namespace velstrom::sim {

// The members are built in the order of the header, with m_options first. The others must read
// m_options and not the parameter, which has been moved from. The callbacks capture `this`, so the
// object must stay where it is; the macro callback also needs m_library, which is declared before
// m_macros.
AgentSim::AgentSim(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_server([this](const SimRequest &request) { return handle(request); })
    , m_files({m_options.agentId, m_options.token, m_options.filesFolder, m_options.cloud})
    , m_figures(m_options.steadyFigures)
    , m_macros(m_options.macroWaitScale,
          [this](const QString &title, const QString &detail) {
              std::printf("macro: %s | %s\n", qPrintable(title), qPrintable(detail));
              std::fflush(stdout);
              m_library.record(title, detail);
          })
    , m_phoneMedia({m_options.filesFolder, m_options.phoneDelayMs})
{
    m_phone.setNotificationInterval(m_options.phoneNotificationIntervalMs);
    m_library.addGeneratedGames(m_options.extraGames);
    // Uploads have a callback of their own that receives only the request head and a refusal to
    // fill in, so they can be turned down before a body is handled. route() has no upload branch.
    m_server.setUploadRoutes(SimFileTransfers::uploadPaths(),
        [this](const SimRequest &head, SimResponse *refusal) { return m_files.openUpload(head, refusal); });
}

bool AgentSim::listen(quint16 port)
{
    return m_server.listen(m_options.listenAddress, port);
}

QString AgentSim::hostname() const
{
    return m_options.hostname.isEmpty() ? QSysInfo::machineHostName() : m_options.hostname;
}

// An array stays an array; anything else goes through toObject(), so a plain text or number would
// come out as an empty object.
SimResponse AgentSim::json(int status, const QJsonValue &value)
{
    QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return {status, doc.toJson(QJsonDocument::Compact)};
}

SimResponse AgentSim::error(int status, const QString &message)
{
    return json(status, QJsonObject {{QStringLiteral("error"), message}});
}

// Without either header only a loopback peer passes. Once a header is sent it has to match
// exactly, so a wrong token is refused even from this machine. An empty header counts as not sent.
bool AgentSim::authorised(const SimRequest &request) const
{
    const QByteArray authorization = request.header("authorization");
    const QByteArray agentId = request.header("x-velstrom-agent-id");
    if (authorization.isEmpty() && agentId.isEmpty()) {
        // The desktop on this PC holds no token until it is paired.
        return request.peer.isLoopback();
    }
    if (!authorization.isEmpty() && authorization != "Bearer " + m_options.token.toUtf8())
        return false;
    if (!agentId.isEmpty() && agentId != m_options.agentId.toUtf8())
        return false;
    return true;
}

// The order matters: the ping is answered before the credentials are checked, so an unpaired
// client can find the agent and learn its id. The body is parsed only for callers that passed that
// check.
SimResponse AgentSim::handle(const SimRequest &request)
{
    if (request.path == QLatin1String("/ping") && request.method == "GET") {
        return json(200,
            QJsonObject {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("online"), true},
                {QStringLiteral("agent_id"), m_options.agentId}, {QStringLiteral("hostname"), hostname()}});
    }
    if (!authorised(request))
        return error(401, QStringLiteral("unauthorized"));
    // Because broken JSON ends here with a 400, the handlers parse the body again without looking
    // at errors. An empty or blank body is let through and reads as an empty object there, as does
    // valid JSON that is not an object, so each handler still has to check its own fields.
    if (request.method == "POST" && !request.body.trimmed().isEmpty()) {
        QJsonParseError parseError {};
        QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return error(400, QStringLiteral("invalid JSON body: %1").arg(parseError.errorString()));
    }
    return route(request);
}

// The first matching branch wins and whatever matches none ends in the 404 below. The parts that
// return an optional may decline a path, in which case the search goes on.
SimResponse AgentSim::route(const SimRequest &request)
{
    const QString &path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const bool refresh = request.query.queryItemValue(QStringLiteral("refresh")) == QLatin1String("1");

    if (path.startsWith(QLatin1String("/macros"))) {
        if (std::optional<SimResponse> answer = m_macros.handle(request))
            return *answer;
    }
    if (get && path == QLatin1String("/stats"))
        return json(200, m_figures.stats());
    if (post && path == QLatin1String("/orvo/chat"))
        return orvoChat(request);
    // For a peer that is not on loopback the condition fails and the request runs on to the 404,
    // even with valid credentials.
    if (path == QLatin1String("/_sim/orvo") && request.peer.isLoopback())
        return orvoAdmin(request);
    if (get && path == QLatin1String("/systeminfo"))
        return json(200, m_figures.systemInfo());
    if (get && path == QLatin1String("/runninggame"))
        return json(200, m_library.runningGame());
    if (get && path == QLatin1String("/sessions"))
        return json(200, m_library.sessions());
    if (get && path == QLatin1String("/activity"))
        return json(200, m_library.structuredActivity());
    if (get && path == QLatin1String("/activity/log"))
        return json(200, QJsonArray::fromStringList(m_library.activityLog()));
    if (get && path == QLatin1String("/games")) {
        // The rescan has to come before games() is read, so that this same answer can show its
        // result.
        if (refresh)
            m_library.rescan();
        return json(200, QJsonObject {{QStringLiteral("games"), m_library.games()}});
    }
    if (get && path == QLatin1String("/apps"))
        return json(200, QJsonObject {{QStringLiteral("apps"), m_library.apps()}});
    if (get && path == QLatin1String("/apps/archived"))
        return json(200, QJsonObject {{QStringLiteral("apps"), m_library.archivedApps()}});
    // The custom and exe forms must stand before the general /launch/ branch, which would
    // otherwise take "custom" or "exe" for a launcher name. The numbers passed to mid() are the
    // prefix lengths: 15 for "/launch/custom/", 12 for "/launch/exe/".
    if (get && path.startsWith(QLatin1String("/launch/custom/")))
        return launched(m_library.launchCustom(path.mid(15)));
    if (get && path.startsWith(QLatin1String("/launch/exe/")))
        return launched(m_library.launchExe(path.mid(12)));
    if (get && path.startsWith(QLatin1String("/launch/"))) {
        // Split on the raw path and decoded afterwards, so an escaped slash stays inside its id:
        // "/launch/x/a%2Fb" gives "x" and "a/b". Splitting the decoded path would see three parts
        // and refuse it.
        const QStringList parts = request.rawPath.mid(8).split(QLatin1Char('/'));
        if (parts.size() != 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
            return error(400, QStringLiteral("expected /launch/<launcher>/<id>"));
        return launched(m_library.launch(
            QUrl::fromPercentEncoding(parts.at(0).toUtf8()), QUrl::fromPercentEncoding(parts.at(1).toUtf8())));
    }
    if (get && path.startsWith(QLatin1String("/close/"))) {
        bool ok = false;
        // The whole rest must be a number: "/close/12x" and "/close/" give 400, while a
        // well-formed id without a session gives 404.
        const qint64 pid = path.mid(7).toLongLong(&ok);
        if (!ok)
            return error(400, QStringLiteral("expected /close/<pid>"));
        if (!m_library.close(pid))
            return error(404, QStringLiteral("no running session with that process id"));
        return json(200, QJsonObject {{QStringLiteral("ok"), true}});
    }
    if (post && path == QLatin1String("/custom/add"))
        return customAdd(request);
    if (get && path == QLatin1String("/pairing/code"))
        return pairingCode(refresh);
    if (post && path == QLatin1String("/notify"))
        return notify(request);
    if (get && path == QLatin1String("/pcs")) {
        // The list has just one entry, this agent itself, and it carries the listen address under
        // both names.
        return json(200,
            QJsonObject {{QStringLiteral("pcs"),
                QJsonArray {QJsonObject {{QStringLiteral("agent_id"), m_options.agentId},
                    {QStringLiteral("hostname"), hostname()},
                    {QStringLiteral("address"), m_options.listenAddress.toString()},
                    {QStringLiteral("ip_address"), m_options.listenAddress.toString()},
                    {QStringLiteral("port"), m_server.port()}, {QStringLiteral("is_default"), true},
                    {QStringLiteral("online"), true}}}}});
    }
    if (get && path == QLatin1String("/files/transfer/history"))
        return m_files.history();
    if (path.startsWith(QLatin1String("/phone/")) || path.startsWith(QLatin1String("/notifications/mirror/"))
        || path == QLatin1String("/_sim/phone")) {
        // m_phone is asked first for the /phone/ paths; what it declines is offered to
        // m_phoneMedia in the next block, and then falls through to the 404.
        if (std::optional<SimResponse> answer = m_phone.handle(request))
            return *answer;
    }
    if (path.startsWith(QLatin1String("/phone/"))) {
        if (std::optional<SimResponse> answer = m_phoneMedia.handle(request))
            return *answer;
    }
    if (get && path == QLatin1String("/_sim/phone/media") && request.peer.isLoopback())
        return json(200, m_phoneMedia.record());
    if (path.startsWith(QLatin1String("/clipboard/"))) {
        if (std::optional<SimResponse> answer = m_clipboard.handle(request))
            return *answer;
    }
    return error(404, QStringLiteral("not found"));
}

// Shared end of the three launch routes. An empty optional means the library knows no such entry;
// otherwise the process id returned here is what /close/ expects.
SimResponse AgentSim::launched(const std::optional<QJsonObject> &session)
{
    if (!session)
        return error(404, QStringLiteral("unknown entry"));
    return json(200,
        QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("status"), QStringLiteral("launched")},
            {QStringLiteral("pid"), session->value(QLatin1String("pid"))},
            {QStringLiteral("name"), session->value(QLatin1String("name"))}});
}

// Hands out the same code until it expires or a refresh is asked for, so repeated polling does not
// invalidate a code the user is typing. With a lifetime of 300 s, a second request after 100 s
// gets the same code and an expires_in of 200.
SimResponse AgentSim::pairingCode(bool refresh)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (refresh || m_pairingCode.isEmpty() || now >= m_pairingExpires) {
        // The draw lies between 0 and 999999 and is padded to six digits, so 42 becomes "000042".
        // It is kept as text because a number would lose the leading zeros.
        m_pairingCode = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        m_pairingExpires = now.addSecs(m_options.pairingLifetimeSeconds);
        // Only the lifetime goes into the activity record, which other routes return; the code
        // itself is left out.
        m_library.record(QStringLiteral("Pairing code issued"),
            QStringLiteral("valid for %1 s").arg(m_options.pairingLifetimeSeconds));
    }
    return json(200,
        QJsonObject {{QStringLiteral("code"), m_pairingCode},
            {QStringLiteral("expires_in"), now.secsTo(m_pairingExpires)},
            {QStringLiteral("agent_id"), m_options.agentId}});
}

// Both fields must be JSON texts, though empty ones are accepted. The whole body is stored,
// including fields not checked here, and "shown" is the number of notifications so far with this
// one counted.
SimResponse AgentSim::notify(const SimRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (!body.value(QLatin1String("title")).isString() || !body.value(QLatin1String("body")).isString())
        return error(400, QStringLiteral("\"title\" and \"body\" must be texts"));
    const QString title = body.value(QLatin1String("title")).toString();
    m_notifications.append(body);
    m_library.record(QStringLiteral("Notification"), title);
    std::printf("notify: %s\n", qPrintable(title));
    // Flushed at once, since standard output is buffered when it goes to a pipe or file and a
    // reader there would see the line late.
    std::fflush(stdout);
    return json(200, QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("shown"), m_notifications.size()}});
}

SimResponse AgentSim::customAdd(const SimRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString name = body.value(QLatin1String("name")).toString().trimmed();
    // The desktop sends "exe_path"; older callers used "exe" or "path".
    QString exe = body.value(QLatin1String("exe_path")).toString();
    // toString() gives an empty text for a missing key and for a value of another type, so both
    // lead on to the next key. The first non-empty one wins.
    if (exe.isEmpty())
        exe = body.value(QLatin1String("exe")).toString();
    if (exe.isEmpty())
        exe = body.value(QLatin1String("path")).toString();
    // The name was trimmed, so one made only of spaces is refused here; the path is taken as sent.
    if (name.isEmpty() || exe.isEmpty())
        return error(400, QStringLiteral("\"name\" and \"exe_path\" are required"));
    return json(200,
        QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("status"), QStringLiteral("success")},
            {QStringLiteral("entry"), m_library.addCustom(name, exe)}});
}

} // namespace velstrom::sim

namespace velstrom::sim {

// The call is counted before the mode is looked at, so stalled and failed calls show in the admin
// figure too. The stall is tested before the status, and a question is needed only in the normal
// mode.
SimResponse AgentSim::orvoChat(const SimRequest &request)
{
    ++m_orvoCalls;
    const devstack::OrvoMode &mode = m_options.orvoMode;
    if (mode.stall) {
        SimResponse stalled;
        // The reply handle is dropped unused, so no answer is sent and the client is left to its
        // own timeout.
        stalled.deferred = [](const SimReply &) {};
        return stalled;
    }
    if (mode.status != 200)
        return error(mode.status, QStringLiteral("Orvo is not available on this PC"));
    const QString question = devstack::OrvoResponder::question(QJsonDocument::fromJson(request.body).object());
    if (question.isEmpty())
        return error(400, QStringLiteral("messages must end with a user turn"));
    // The current machine figures are passed along with the question, so the answer can draw on
    // the same values as /stats.
    return json(200,
        devstack::OrvoResponder::answer(
            question, QStringLiteral("Orvo · PC"), QStringLiteral("agent"), m_figures.stats()));
}

// GET: {"mode", "calls"}; POST {"mode": "ok" | "stall" | a status}: switches.
SimResponse AgentSim::orvoAdmin(const SimRequest &request)
{
    // Any method other than POST only reports. A POST replaces the mode as a whole, which takes
    // effect with the next chat request, and the answer below already shows the new mode. The call
    // count is not reset by a switch.
    if (request.method == "POST") {
        const std::optional<devstack::OrvoMode> mode = devstack::OrvoMode::parse(
            QJsonDocument::fromJson(request.body).object().value(QStringLiteral("mode")).toString());
        if (!mode)
            return error(400, QStringLiteral("mode must be \"ok\", \"stall\" or a status 400..599"));
        m_options.orvoMode = *mode;
    }
    const devstack::OrvoMode &mode = m_options.orvoMode;
    // Tests the stall first, as orvoChat() does, so the name reported is the behaviour a caller
    // will meet.
    const QString name = mode.stall ? QStringLiteral("stall")
        : mode.status == 200        ? QStringLiteral("ok")
                                    : QString::number(mode.status);
    return json(200, QJsonObject {{QStringLiteral("mode"), name}, {QStringLiteral("calls"), m_orvoCalls}});
}

} // namespace velstrom::sim
