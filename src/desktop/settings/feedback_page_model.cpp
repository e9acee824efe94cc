/*
 * Holds the feedback form for QML, submits it in a coroutine and reports the outcome. The setters,
 * sendNow() and sendAnother() all test m_sending, so the form can't change while a submission is
 * under way. A successful send sets m_sent, which blocks further sends until sendAnother() clears
 * it; a failed one keeps the text and shows the error. setInstance() has to run before the QML
 * engine calls create().
 */
#include "desktop/settings/feedback_page_model.h"

#include "core/l10n/velstrom_locale.h"
#include "settings/feedback_service.h"
#include "ui/velstrom_toast.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace velstrom {

namespace {
// Becomes null by itself when the model is destroyed, so create() can't return a dangling pointer.
QPointer<FeedbackPageModel> g_feedback;

// A link the deployment left out has nothing to open.
bool isSet(const QUrl &url)
{
    return url.isValid() && !url.isEmpty();
}
} // namespace

FeedbackPageModel::FeedbackPageModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

FeedbackPageModel::~FeedbackPageModel() = default;

void FeedbackPageModel::setInstance(FeedbackPageModel *instance)
{
    g_feedback = instance;
}

FeedbackPageModel *FeedbackPageModel::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would take ownership of the singleton and delete an object that
    // C++ code made.
    QQmlEngine::setObjectOwnership(g_feedback, QQmlEngine::CppOwnership);
    return g_feedback;
}

QVariantList FeedbackPageModel::types() const
{
    static const QStringList emoji = {QStringLiteral("\U0001F4A1"), QStringLiteral("\U0001F41B"),
        QStringLiteral("\u26A1"), QStringLiteral("\U0001F4AC")};
    // The same pictures from the icon font, for systems without a colour emoji font.
    static const QStringList icons = {QStringLiteral("lightbulb"), QStringLiteral("bug_report"), QStringLiteral("bolt"),
        QStringLiteral("chat_bubble_outline")};
    QVariantList out;
    // The three lists are matched by index, so emoji and icons need an entry for each service
    // type, in the same order: index 1 pairs the second type with "bug_report".
    for (qsizetype i = 0; i < FeedbackService::types.size(); ++i) {
        out << QVariantMap {{QStringLiteral("value"), FeedbackService::types.at(i)},
            {QStringLiteral("emoji"), emoji.at(i)}, {QStringLiteral("icon"), icons.at(i)},
            {QStringLiteral("key"), FeedbackService::types.at(i)}};
    }
    return out;
}

void FeedbackPageModel::setType(const QString &type)
{
    // An unknown type is dropped silently. Returning on an equal value also keeps a two-way QML
    // binding from looping through formChanged().
    if (m_sending || type == m_type || !FeedbackService::types.contains(type))
        return;
    m_type = type;
    Q_EMIT formChanged();
}

void FeedbackPageModel::setTitle(const QString &title)
{
    if (m_sending || title == m_title)
        return;
    m_title = title;
    Q_EMIT formChanged();
}

void FeedbackPageModel::setDetails(const QString &details)
{
    if (m_sending || details == m_details)
        return;
    m_details = details;
    Q_EMIT formChanged();
}

void FeedbackPageModel::setEmail(const QString &email)
{
    if (m_sending || email == m_email)
        return;
    m_email = email;
    Q_EMIT formChanged();
}

void FeedbackPageModel::open()
{
    // An address already typed is kept.
    if (m_email.isEmpty() && m_deps.accountEmail)
        setEmail(m_deps.accountEmail());
}

void FeedbackPageModel::send()
{
    QCoro::connect(sendNow(), this, [] {});
}

QCoro::Task<> FeedbackPageModel::sendNow()
{
    if (m_sending || m_sent)
        co_return;
    QPointer<FeedbackPageModel> guard(this);
    m_sending = true;
    Q_EMIT sendingChanged();
    // These copies live in the coroutine frame, so the submitted values stay valid even if the
    // model goes away during the await.
    const QString details = m_details;
    const QString email = m_email;
    const QString title = m_title;
    const QString type = m_type;
    const FeedbackResult result = co_await m_deps.service->submit(details, email, title, type);
    // The model may have been destroyed while the answer was awaited; no member may be touched
    // then.
    if (!guard)
        co_return;
    m_sending = false;
    Q_EMIT sendingChanged();
    if (result.ok) {
        m_sent = true;
        Q_EMIT sentChanged();
    } else if (m_deps.toasts) {
        m_deps.toasts->userError(result.error);
    }
}

void FeedbackPageModel::sendAnother()
{
    if (m_sending)
        return;
    // The type and the e-mail stay as they were for the next message.
    m_title.clear();
    m_details.clear();
    Q_EMIT formChanged();
    if (m_sent) {
        m_sent = false;
        Q_EMIT sentChanged();
    }
}

void FeedbackPageModel::openCommunity()
{
    const bool opened = isSet(m_deps.inviteLink) && m_deps.openUrl && m_deps.openUrl(m_deps.inviteLink);
    if (!opened && m_deps.toasts && m_deps.locale)
        m_deps.toasts->userError(m_deps.locale->strings().tr(QStringLiteral("could_not_open_discord")));
}

} // namespace velstrom
