/*
 * Creates the automations model, publishes it to QML and registers its page, in that order, so the
 * instance is set before the shell knows the page's address.
 */
#include "app/automations_runtime.h"

#include "app/app_context.h"
#include "desktop/automations/automations_page_model.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_shell.h"

#include <QtQml/qqmlextensionplugin.h>

// Whoever builds the page also brings its QML module along.
Q_IMPORT_QML_PLUGIN(Velstrom_AutomationsPlugin)

namespace velstrom {

AutomationsRuntime::AutomationsRuntime(AppContext &context, DesktopShell &shell, QObject *parent)
    : QObject(parent)
    , m_page(std::make_unique<AutomationsPageModel>(&context.agentApi(), &context.toasts()))
{
    AutomationsPageModel::setInstance(m_page.get());
    shell.registerPage(DesktopNavId::automation,
        QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Automations/qml/DesktopAutomationScreen.qml")));
}

AutomationsRuntime::~AutomationsRuntime()
{
    // The model itself is freed only after this body, so QML's instance pointer is cleared while
    // it is still valid.
    AutomationsPageModel::setInstance(nullptr);
}

} // namespace velstrom
