#pragma once

#include "account/signin/external_browser.h"
#include "core/http_client.h"

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace velstrom::testing {

// A browser a test drives: it loads the consent page over HTTP, fills in the
// form, presses one of its buttons and follows the redirect, as a user's
// browser would.
class ScriptedBrowser final : public ExternalBrowser {
public:
    enum class Action {
        Approve, // press the approving button (Allow / Authorize)
        Deny, // press the refusing button (Deny / Cancel)
        ForgeRedirect, // skip the page and call the loopback redirect with a made-up state
        Nothing, // the user never answers
        FailToOpen, // no browser could be started
    };

    // Keep it until finished(): a request still in flight when it goes would
    // leave its script suspended for good.
    explicit ScriptedBrowser(Action action = Action::Approve);

    void setAction(Action action) { m_action = action; }
    // Values typed into the page's text fields, by field name.
    void setField(const QString &name, const QString &value) { m_fields.insert(name, value); }
    // Ask the loopback listener for /favicon.ico first, as browsers do.
    void setProbeFavicon(bool probe) { m_probeFavicon = probe; }

    bool open(const QUrl &url) override;

    QList<QUrl> openedUrls() const { return m_opened; }
    const bool &finished() const { return m_finished; }
    // What the browser ended on: status and body of the last page, and the
    // favicon probe's status.
    int lastStatus() const { return m_lastStatus; }
    QByteArray lastBody() const { return m_lastBody; }
    int faviconStatus() const { return m_faviconStatus; }
    QString failure() const { return m_failure; }

private:
    QCoro::Task<> drive(QUrl url);
    QCoro::Task<> forge(QUrl url);
    QCoro::Task<HttpResponse> get(QUrl url);

    Action m_action;
    QHash<QString, QString> m_fields;
    bool m_probeFavicon = false;
    QNetworkAccessManager m_nam;
    HttpClient m_http {&m_nam};
    QList<QUrl> m_opened;
    bool m_finished = false;
    int m_lastStatus = 0;
    QByteArray m_lastBody;
    int m_faviconStatus = 0;
    QString m_failure;
};

} // namespace velstrom::testing
