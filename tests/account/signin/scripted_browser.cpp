/*
 * Plays the user's part in a browser sign-in. open() records the address and starts a coroutine
 * that either walks through the consent page or calls the redirect address with forged values. The
 * walk loads the page, picks its form apart with patterns, posts the fields with the chosen button
 * and follows the redirects. Tests wait for the finished flag and then read the last status, body
 * or failure text.
 */
#include "scripted_browser.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <QCoroTask>

namespace velstrom::testing {

namespace {

// What is needed from the page to post its form; the values are already unescaped.
struct ConsentForm {
    QString action;
    QList<std::pair<QString, QString>> fields; // hidden and text inputs, in page order
    QString approveValue;
    QString denyValue;
};

// The ampersand must come last: "&amp;lt;" stands for the text "&lt;", and replacing it first
// would turn it into "<".
QString unescapeHtml(QString text)
{
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// The patterns expect the attributes in exactly this order and spacing. An input written
// differently is skipped silently, so a change to the page's markup has to be followed here.
ConsentForm parseForm(const QString &html)
{
    ConsentForm form;
    static const QRegularExpression action(QStringLiteral("<form[^>]*action=\"([^\"]*)\""));
    static const QRegularExpression input(
        QStringLiteral("<input type=\"(?:hidden|text)\" name=\"([^\"]*)\" value=\"([^\"]*)\">"));
    static const QRegularExpression button(
        QStringLiteral("<button type=\"submit\" name=\"decision\" value=\"([^\"]*)\">([^<]*)</button>"));
    form.action = unescapeHtml(action.match(html).captured(1));
    for (auto it = input.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        form.fields.append({unescapeHtml(match.captured(1)), unescapeHtml(match.captured(2))});
    }
    // The first button approves, the second refuses (Allow/Deny, Authorize/Cancel).
    QStringList values;
    for (auto it = button.globalMatch(html); it.hasNext();)
        values.append(unescapeHtml(it.next().captured(1)));
    // value() gives an empty string when the page has fewer buttons, where indexing would go out
    // of range.
    form.approveValue = values.value(0);
    form.denyValue = values.value(1);
    return form;
}

// Names and values are encoded separately, so a "&" or "=" inside a value cannot split the body: a
// value "x&y" under the name "a" becomes "a=x%26y".
QByteArray formBody(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

} // namespace

ScriptedBrowser::ScriptedBrowser(Action action)
    : m_action(action)
{
}

// A refused start returns before the address is recorded, so openedUrls() lists only the calls
// that counted as opened.
bool ScriptedBrowser::open(const QUrl &url)
{
    if (m_action == Action::FailToOpen)
        return false;
    m_opened.append(url);
    // Cleared before the coroutine starts, so a finished flag from an earlier run is not taken for
    // this one.
    m_finished = false;
    if (m_action == Action::Nothing)
        return true;
    // The page is loaded later, from the event loop, as a real browser would.
    QCoro::connect(m_action == Action::ForgeRedirect ? forge(url) : drive(url), &m_nam, [] {});
    return true;
}

QCoro::Task<HttpResponse> ScriptedBrowser::get(QUrl url)
{
    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(10);
    co_return co_await m_http.send(request);
}

QCoro::Task<> ScriptedBrowser::forge(QUrl url)
{
    // The listener's address is taken from the sign-in URL itself. Only the query is replaced, so
    // the forged call reaches the same host, port and path as a real answer.
    const QUrl redirectUri(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QUrl forged = redirectUri;
    forged.setQuery(QStringLiteral("code=forged-code&state=forged-state"));
    const HttpResponse answer = co_await get(forged);
    m_lastStatus = answer.status;
    m_lastBody = answer.body;
    m_finished = true;
}

QCoro::Task<> ScriptedBrowser::drive(QUrl url)
{
    try {
        // The probe runs before the page is loaded, so the listener has to survive a stray request
        // and still accept the real redirect afterwards.
        if (m_probeFavicon) {
            QUrl favicon(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            favicon.setPath(QStringLiteral("/favicon.ico"));
            favicon.setQuery(QString());
            const HttpResponse probe = co_await get(favicon);
            m_faviconStatus = probe.status;
        }
        const HttpResponse page = co_await get(url);
        if (page.status != 200) {
            m_failure = QStringLiteral("consent page answered %1").arg(page.status);
            m_lastStatus = page.status;
            m_lastBody = page.body;
            m_finished = true;
            co_return;
        }
        const ConsentForm form = parseForm(QString::fromUtf8(page.body));
        QList<std::pair<QString, QString>> fields;
        // A value set by the test replaces the page's own, and other fields go back unchanged. A
        // name the page does not have is not sent.
        for (const auto &[name, value] : form.fields)
            fields.append({name, m_fields.value(name, value)});
        // A button's value is not among the inputs, so it is added here, as a browser does for the
        // button pressed.
        fields.append({QStringLiteral("decision"), m_action == Action::Approve ? form.approveValue : form.denyValue});

        HttpRequest submit;
        submit.method = "POST";
        // Resolving against the page's address lets the form use a relative action such as
        // "/decide".
        submit.url = url.resolved(QUrl(form.action));
        submit.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        submit.body = formBody(fields);
        submit.timeout = std::chrono::seconds(10);
        HttpResponse answer = co_await m_http.send(submit);
        // Follow redirects with GET, like a browser after a form post.
        for (int hops = 0; hops < 5 && answer.status >= 300 && answer.status < 400; ++hops) {
            // A relative Location is resolved against the address the form was posted to. After
            // five hops the loop gives up, and a further redirect is kept as the final answer.
            const QUrl next = submit.url.resolved(QUrl::fromEncoded(answer.header("Location")));
            answer = co_await get(next);
        }
        m_lastStatus = answer.status;
        m_lastBody = answer.body;
    } catch (const NetworkError &error) {
        m_failure = error.message();
    }
    // Also set after a network error, so a waiting test ends and can read failure().
    m_finished = true;
}

} // namespace velstrom::testing
