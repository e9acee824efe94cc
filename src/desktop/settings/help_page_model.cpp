/*
 * Gives QML a website address and opens it through an injected function; setInstance() must supply
 * the object before the engine calls create().
 */
#include "desktop/settings/help_page_model.h"

#include <QPointer>
#include <QQmlEngine>

namespace velstrom {

namespace {
QPointer<HelpPageModel> g_help;
} // namespace

HelpPageModel::HelpPageModel(QUrl website, std::function<bool(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent)
    , m_website(std::move(website))
    , m_openUrl(std::move(openUrl))
{
}

void HelpPageModel::setInstance(HelpPageModel *instance)
{
    g_help = instance;
}

HelpPageModel *HelpPageModel::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(g_help, QQmlEngine::CppOwnership);
    return g_help;
}

bool HelpPageModel::openWebsite()
{
    // The checks run left to right, so the function is called only when it exists and the address
    // is usable.
    return m_website.isValid() && !m_website.isEmpty() && m_openUrl && m_openUrl(m_website);
}

} // namespace velstrom
