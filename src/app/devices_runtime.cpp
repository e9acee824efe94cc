/*
 * Builds the devices model from five services of the context, publishes it, then registers the
 * page that shows it.
 */
#include "app/devices_runtime.h"

#include "account/devices/devices_page_model.h"
#include "app/app_context.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_shell.h"

namespace velstrom {

DevicesRuntime::DevicesRuntime(AppContext &context, DesktopShell &shell, QObject *parent)
    : QObject(parent)
    , m_page(std::make_unique<DevicesPageModel>(DevicesPageModel::Deps {&context.deviceRegistry(), &context.pairing(),
          &context.agentCredentials(), &context.mobilePrefs(), &context.toasts()}))
{
    DevicesPageModel::setInstance(m_page.get());
    shell.registerPage(DesktopNavId::devices, QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Devices/qml/DevicesPage.qml")));
}

DevicesRuntime::~DevicesRuntime()
{
    // Cleared before m_page is freed, so the static instance never points to a deleted model.
    DevicesPageModel::setInstance(nullptr);
}

} // namespace velstrom
