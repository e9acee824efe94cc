/*
 * Plays the Discord side of a sign-in with sessions held in memory. `createSession` hands out an
 * id for polling and a separate state for the browser; the browser opens the consent page with the
 * state and posts a decision, while the desktop asks `status` with the id. A session starts as
 * Pending, becomes Denied or Approved through the decision, and an approved one becomes Collected
 * when its token is fetched. Expiry is tested at each of these steps and overrides the stage.
 * Approval finds or creates an account for the typed Discord id and stores a custom token in the
 * session.
 */
#include "discord_standin.h"

#include "account_store.h"
#include "oauth_standin_page.h"
#include "token_service.h"

#include "core/clock.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace velstrom::devcloud {

namespace {
// Long after expiry a session is forgotten; until then it answers "expired".
constexpr qint64 kForgetAfterMs = 3600 * 1000;

bool validDiscordId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z_.-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

bool plausibleEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

// The range gives an 18-digit number; the upper bound itself is not drawn.
QString randomSnowflake()
{
    return QString::number(
        QRandomGenerator::system()->bounded(Q_INT64_C(100000000000000000), Q_INT64_C(999999999999999999)));
}

// Sent with status 410 for unknown, expired and already collected sessions, so the caller cannot
// tell these apart.
QJsonObject expiredBody()
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("status"), QStringLiteral("expired")},
        {QStringLiteral("error"), QStringLiteral("The Discord sign-in session has expired")}};
}

HttpServerResponse goneResponse()
{
    return standin_page::html(410, QStringLiteral("Sign-in link expired"),
        QStringLiteral("<p>This Discord sign-in link is no longer valid. Start the sign-in again in Velstrom.</p>"));
}
} // namespace

DiscordStandin::DiscordStandin(AccountStore &accounts, TokenService &tokens, const Clock &clock, int sessionSeconds)
    : m_accounts(accounts)
    , m_tokens(tokens)
    , m_clock(clock)
    , m_sessionSeconds(sessionSeconds)
{
}

// Stale sessions are removed here and nowhere else in this code, so they stay in memory until the
// next sign-in begins.
DiscordStandin::Created DiscordStandin::createSession()
{
    dropStale();
    Session session;
    session.id = standin_page::randomToken();
    session.state = standin_page::randomToken();
    // The cast comes before the multiplication so that it runs in 64 bits; as int it would
    // overflow above 2147483 seconds.
    session.expiresAtMs = m_clock.nowMs() + qint64(m_sessionSeconds) * 1000;
    m_sessions.insert(session.id, session);
    return {session.id, session.state};
}

// The end is exclusive: a session that expires at 600000 ms is already expired when the clock
// reads exactly 600000.
bool DiscordStandin::expired(const Session &session) const
{
    return m_clock.nowMs() >= session.expiresAtMs;
}

void DiscordStandin::dropStale()
{
    const qint64 now = m_clock.nowMs();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // With 600-second sessions, one created at 0 expires at 600000 ms and may be erased from
        // 600000 + 3600000 = 4200000 ms on.
        if (now >= it->expiresAtMs + kForgetAfterMs)
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

// Sessions are keyed by id, so finding one by state means a scan. The result points into
// m_sessions and must not be kept across an insert or erase.
DiscordStandin::Session *DiscordStandin::sessionForState(const QString &state)
{
    // A request without a state parameter yields an empty string, which is treated as no match.
    if (state.isEmpty())
        return nullptr;
    for (Session &session : m_sessions) {
        if (session.state == state)
            return &session;
    }
    return nullptr;
}

// Called repeatedly by the desktop. Pending and Denied can be read any number of times, but
// reading Approved changes the session. An approval that is not fetched before expiry is lost,
// because expiry is tested ahead of the stage.
FunctionResult DiscordStandin::status(const QString &sessionId)
{
    if (sessionId.isEmpty())
        return FunctionResult::failure(400, QStringLiteral("The query parameter session is required"));
    const auto it = m_sessions.find(sessionId);
    // An unknown id is treated like an expired one: the desktop stops polling either way.
    if (it == m_sessions.end() || expired(*it) || it->stage == Stage::Collected)
        return {410, expiredBody()};
    switch (it->stage) {
    case Stage::Pending:
        return FunctionResult::success({{QStringLiteral("status"), QStringLiteral("pending")}});
    case Stage::Denied:
        // A refusal is still HTTP 200: the poll itself worked, and the outcome is in ok and
        // status.
        return {200,
            {{QStringLiteral("ok"), false}, {QStringLiteral("status"), QStringLiteral("error")},
                {QStringLiteral("error"), QStringLiteral("Discord sign-in was cancelled")}}};
    case Stage::Approved: {
        // The token is handed out once; the session is spent afterwards.
        const QString token = it->token;
        it->stage = Stage::Collected;
        it->token.clear();
        return FunctionResult::success(
            {{QStringLiteral("status"), QStringLiteral("approved")}, {QStringLiteral("token"), token}});
    }
    case Stage::Collected:
        break;
    }
    return {410, expiredBody()};
}

// The page name is the second segment, since the first is the route segment the server matched on.
HttpServerResponse DiscordStandin::handlePage(const HttpServerRequest &request)
{
    const QString page = request.pathSegments().value(1);
    if (page == QStringLiteral("authorize") && request.method == "GET") {
        // Opening the page changes nothing in the session, so it can be reloaded until a decision
        // is posted or the session expires.
        const Session *session = sessionForState(request.queryValue(QStringLiteral("state")));
        if (!session || expired(*session))
            return goneResponse();
        if (session->stage != Stage::Pending)
            return standin_page::html(
                409, QStringLiteral("Already answered"), QStringLiteral("<p>This sign-in was already answered.</p>"));
        return consentPage(*session);
    }
    if (page == QStringLiteral("decision") && request.method == "POST")
        return decide(request);
    return standin_page::html(404, QStringLiteral("Not found"), QStringLiteral("<p>No such page.</p>"));
}

// The state travels in a hidden field so that the posted decision can find the session again. The
// suggested user id is random on each load; typing the id of an earlier sign-in returns to that
// account instead of making a new one.
HttpServerResponse DiscordStandin::consentPage(const Session &session) const
{
    // One arg() call with all five values replaces the markers in a single pass, so a percent sign
    // in a value is not taken for another marker.
    const QString body
        = QStringLiteral("<p>Velstrom (development) wants to sign you in with Discord.</p>"
                         "<form method=\"post\" action=\"/%1/decision\">%2%3%4%5"
                         "<button type=\"submit\" name=\"decision\" value=\"approve\">Authorize</button>"
                         "<button type=\"submit\" name=\"decision\" value=\"deny\">Cancel</button></form>")
              .arg(routeSegment(), standin_page::hiddenField(QStringLiteral("state"), session.state),
                  standin_page::textField(
                      QStringLiteral("Discord user id"), QStringLiteral("discord_id"), randomSnowflake()),
                  standin_page::textField(
                      QStringLiteral("Username"), QStringLiteral("username"), QStringLiteral("devuser")),
                  standin_page::textField(QStringLiteral("E-mail (optional)"), QStringLiteral("email"), QString()));
    return standin_page::html(200, QStringLiteral("Authorize Velstrom"), body);
}

HttpServerResponse DiscordStandin::decide(const HttpServerRequest &request)
{
    const QHash<QString, QString> form = standin_page::formFields(request);
    // Session and stage are tested again here because time may have passed, or another tab may
    // have answered, since the form was shown.
    Session *session = sessionForState(form.value(QStringLiteral("state")));
    if (!session || expired(*session))
        return goneResponse();
    if (session->stage != Stage::Pending)
        return standin_page::html(
            409, QStringLiteral("Already answered"), QStringLiteral("<p>This sign-in was already answered.</p>"));
    const QString decision = form.value(QStringLiteral("decision"));
    // Cancelling needs no valid details, so it is handled before the fields are checked.
    if (decision == QStringLiteral("deny")) {
        session->stage = Stage::Denied;
        return standin_page::html(200, QStringLiteral("Sign-in cancelled"),
            QStringLiteral("<p>You can close this tab and return to Velstrom.</p>"));
    }
    if (decision != QStringLiteral("approve"))
        return standin_page::html(
            400, QStringLiteral("Unknown answer"), QStringLiteral("<p>Choose Authorize or Cancel.</p>"));
    const QString discordId = form.value(QStringLiteral("discord_id")).trimmed();
    const QString username = form.value(QStringLiteral("username")).trimmed();
    const QString email = form.value(QStringLiteral("email")).trimmed();
    // A failed check leaves the session Pending, which is why the Back link can reopen the form
    // with the same state. The e-mail is checked only when one was typed.
    if (!validDiscordId(discordId) || username.isEmpty() || username.size() > 32
        || (!email.isEmpty() && !plausibleEmail(email))) {
        const QString back = QStringLiteral("/%1/authorize?state=%2").arg(routeSegment(), session->state);
        return standin_page::html(400, QStringLiteral("Check the details"),
            QStringLiteral("<p>A Discord user id (letters, digits, _ . -), a username of up to 32 characters and, "
                           "if given, a valid e-mail are needed.</p><p><a href=\"%1\">Back</a></p>")
                .arg(standin_page::escape(back)));
    }
    const QString uid = linkedAccount(discordId, username, email);
    // The stage is still Pending at this point, so the form can be submitted again until the
    // session expires.
    if (uid.isEmpty())
        return standin_page::html(
            500, QStringLiteral("Sign-in failed"), QStringLiteral("<p>The account could not be created.</p>"));
    // The token is stored together with the change to Approved; status() hands it out on the next
    // poll.
    session->token = QString::fromLatin1(m_tokens.mintCustomToken(uid));
    session->stage = Stage::Approved;
    // The page body is HTML and the username comes from the form, so it has to be escaped.
    return standin_page::html(200, QStringLiteral("Signed in"),
        QStringLiteral("<p>Signed in as %1. You can close this tab and return to Velstrom.</p>")
            .arg(standin_page::escape(username)));
}

// Finds the account by provider and Discord id, or creates and links one. For a known id the typed
// username and e-mail are ignored. Returns an empty string when the account cannot be created.
QString DiscordStandin::linkedAccount(const QString &discordId, const QString &username, const QString &email)
{
    if (const auto uid = m_accounts.uidForProvider(providerId(), discordId))
        return *uid;
    UserRecord user;
    user.uid = AccountStore::newUid();
    user.displayName = username;
    // The typed e-mail is never verified, so it never joins an existing account.
    if (!email.isEmpty() && !m_accounts.byEmail(email))
        user.email = email;
    user.createdAtMs = m_clock.nowMs();
    user.validSince = user.createdAtMs / 1000;
    // The account is created without a password.
    if (!m_accounts.create(user, {}))
        return {};
    // Uses user.email rather than the typed address, so one that was dropped because another
    // account has it does not appear in the link either.
    m_accounts.linkProvider(user.uid, {providerId(), discordId, user.email, username, QString()});
    return user.uid;
}

} // namespace velstrom::devcloud
