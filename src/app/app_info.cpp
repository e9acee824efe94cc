/*
 * Hands QML the one AppInfo made in C++, which setInstance() must register before QML asks for it.
 */
#include "app/app_info.h"

#include "core/app_version_info.h"

#include <QJSEngine>
#include <QPointer>

namespace velstrom {

namespace {
// Becomes null by itself when the AppInfo is destroyed.
QPointer<AppInfo> s_instance;
}

AppInfo::AppInfo(QString localAgentBase, QObject *parent)
    : QObject(parent)
    , m_localAgentBase(std::move(localAgentBase))
{
}

void AppInfo::setInstance(AppInfo *instance)
{
    s_instance = instance;
}

AppInfo *AppInfo::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "AppInfo::create", "the composition root makes AppInfo before QML loads");
    // Without this the QML engine would take ownership and delete an object that C++ owns.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString AppInfo::versionLabel() const
{
    return AppVersionInfo::displayLabel();
}

void AppInfo::markFirstFrameShown()
{
    if (m_firstFrameShown)
        return;
    m_firstFrameShown = true;
    Q_EMIT firstFrameShownChanged();
}

} // namespace velstrom
