/*
 * Builds the notebook page as a chain in which the store feeds the service and the service feeds
 * the screen model, then publishes the model to QML and registers the page. Both flush paths
 * follow the same chain, from the screen through the store to the preferences.
 */
#include "app/notebook_runtime.h"

#include "app/app_context.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_shell.h"
#include "notebook/cross_notes_store.h"
#include "notebook/notebook_models.h"
#include "notebook/notebook_service.h"
#include "notebook/notebook_shell_model.h"

#include <QPointer>
#include <QtQml/qqmlextensionplugin.h>

// Whoever builds the page also brings its QML module along.
Q_IMPORT_QML_PLUGIN(Velstrom_NotebookPlugin)

namespace velstrom {

// Each object takes raw pointers to earlier ones, so the member order in the class must stay: it
// also destroys the screen before the service and store.
NotebookRuntime::NotebookRuntime(AppContext &context, DesktopShell &shell, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_models(std::make_unique<NotebookModels>(&context.clock()))
    , m_store(std::make_unique<CrossNotesStore>(&context.preferences(), &context.documents(), &context.account()))
    , m_service(std::make_unique<NotebookService>(m_store.get(), m_models.get()))
    , m_screen(std::make_unique<NotebookShellModel>(m_service.get()))
{
    NotebookShellModel::setInstance(m_screen.get());
    shell.registerPage(
        DesktopNavId::notes, QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Notebook/qml/DesktopCrossNotesScreen.qml")));
}

NotebookRuntime::~NotebookRuntime()
{
    NotebookShellModel::setInstance(nullptr);
}

QCoro::Task<> NotebookRuntime::beforeSignOut()
{
    // The runtime can be destroyed while the flush is suspended; without this check the lines
    // after it would touch freed members.
    QPointer<NotebookRuntime> guard(this);
    co_await m_screen->flushBeforeSignOut();
    if (!guard)
        co_return;
    m_store->flushLocal();
    m_context.preferences().sync();
}

void NotebookRuntime::beforeQuit()
{
    // The order matters: the screen's edit has to reach the store before the store is flushed, and
    // sync comes last to write the result out.
    m_screen->flushSave();
    m_store->flushLocal();
    m_context.preferences().sync();
}

} // namespace velstrom
