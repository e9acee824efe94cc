/*
 * Feeds the clipboard page with the sync setting and the text the agent reports. refresh() starts
 * load(), which reads the setting first and then asks the agent; setSyncEnabled() starts
 * storeSync(), which writes the setting and reads it back. Both are coroutines that check a guard
 * after waiting, since the model may be gone by then.
 */
#include "desktop/settings/clipboard_page_model.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "settings/mobile_clipboard_sync.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>

#include <exception>

namespace velstrom {

namespace {
QPointer<ClipboardPageModel> g_instance;
}

ClipboardPageModel::ClipboardPageModel(AgentApi *api, MobileClipboardSync *sync, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_sync(sync)
{
}

ClipboardPageModel::~ClipboardPageModel() = default;

void ClipboardPageModel::setInstance(ClipboardPageModel *instance)
{
    g_instance = instance;
}

ClipboardPageModel *ClipboardPageModel::create(QQmlEngine *, QJSEngine *)
{
    // Keeps the QML engine from deleting a model that C++ owns.
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

void ClipboardPageModel::refresh()
{
    QCoro::connect(load(), this, [] {});
}

void ClipboardPageModel::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
}

QCoro::Task<> ClipboardPageModel::load()
{
    QPointer<ClipboardPageModel> guard(this);
    // Numbers the refreshes. If a second starts while the first waits, the count goes from 1 to 2;
    // the first then fails the check below and leaves the text and the loading flag to the second.
    const int generation = ++m_generation;
    if (!m_loading) {
        m_loading = true;
        Q_EMIT loadingChanged();
    }
    const bool enabled = co_await m_sync->isEnabled();
    if (!guard)
        co_return;
    if (enabled != m_syncEnabled) {
        m_syncEnabled = enabled;
        Q_EMIT syncEnabledChanged();
    }
    QString content;
    try {
        const HttpResponse response = co_await m_api->getFirst(AgentEndpoints::clipboardGet, agentTimeout);
        // Any other status leaves the text empty, as an exception does.
        if (response.status == 200)
            content = contentOf(response.body);
    } catch (const std::exception &) {
        content.clear();
    }
    // A newer refresh owns the page.
    if (!guard || generation != m_generation)
        co_return;
    setContent(content);
    m_loading = false;
    Q_EMIT loadingChanged();
}

QString ClipboardPageModel::contentOf(const QByteArray &body)
{
    // Invalid JSON, a missing key or a value that is not a string each fall through to an empty
    // string.
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("content")).toString().trimmed();
}

void ClipboardPageModel::setSyncEnabled(bool on)
{
    QCoro::connect(storeSync(on), this, [] {});
}

QCoro::Task<> ClipboardPageModel::storeSync(bool on)
{
    QPointer<ClipboardPageModel> guard(this);
    co_await m_sync->setEnabled(on);
    if (!guard)
        co_return;
    // Shows the value the store now holds, which may differ from the one requested.
    const bool enabled = co_await m_sync->isEnabled();
    if (!guard || enabled == m_syncEnabled)
        co_return;
    m_syncEnabled = enabled;
    Q_EMIT syncEnabledChanged();
}

} // namespace velstrom
