/*
 * Builds the three models behind the transfers page and the join screen from services owned by
 * other runtimes, then registers the page with the shell. Each model is also published through its
 * class's static instance, which the destructor clears again. The transfer and social runtimes and
 * the context are only borrowed, so they must outlive this object.
 */
#include "app/transfers_pages_runtime.h"

#include "app/app_context.h"
#include "app/social_runtime.h"
#include "app/transfer_runtime.h"
#include "core/deployment_settings.h"
#include "desktop/auth_gate.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_shell.h"
#include "desktop/transfers/received_files_model.h"
#include "desktop/transfers/transfer_join_model.h"
#include "desktop/transfers/transfers_page_model.h"
#include "transfer/velstrom_downloads.h"

#include <QDesktopServices>
#include <QPointer>
#include <QtQml/qqmlextensionplugin.h>

// Whoever builds the pages also brings their QML module along.
Q_IMPORT_QML_PLUGIN(Velstrom_TransfersPlugin)

namespace velstrom {

TransfersPagesRuntime::TransfersPagesRuntime(AppContext &context, DesktopShell &shell, TransferRuntime &transfers,
    SocialRuntime &social, AuthGate *gate, QObject *parent)
    : QObject(parent)
{
    TransfersPageModel::Deps page;
    page.registry = &context.deviceRegistry();
    page.peers = &transfers.peers();
    page.friends = &social.friends();
    page.sessions = &transfers.sessions();
    page.sender = &transfers.sender();
    page.picker = &transfers.picker();
    page.toasts = &context.toasts();
    page.clock = &context.clock();
    page.appOrigin = context.deployment().appOrigin;
    m_page = std::make_unique<TransfersPageModel>(page);
    TransfersPageModel::setInstance(m_page.get());

    ReceivedFilesModel::Deps received;
    received.agent = &transfers.agentTransfers();
    received.inbox = &transfers.inbox();
    received.notifications = &transfers.fileNotifications();
    received.toasts = &context.toasts();
    // The folder is read once, while the pages are being built.
    received.downloadsFolder = transfers.downloads().downloadsFolder();
    // Opening goes through a function, so the model itself does not depend on QDesktopServices;
    // the bool result is passed back to it.
    received.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    m_received = std::make_unique<ReceivedFilesModel>(received);
    ReceivedFilesModel::setInstance(m_received.get());

    // The callback may run long after construction. The QPointer turns null if the gate is
    // destroyed, and a gate that was null from the start is handled the same way: finishing a join
    // then does nothing here.
    QPointer<AuthGate> gateGuard(gate);
    m_join = std::make_unique<TransferJoinModel>(
        TransferJoinModel::Deps {&transfers.sessions(), &transfers.inbox(), &context.toasts(), [gateGuard] {
                                     if (gateGuard)
                                         gateGuard->finishTransferJoin();
                                 }});
    TransferJoinModel::setInstance(m_join.get());

    // Registered last, when all three instances are already set for the QML that this address
    // loads.
    shell.registerPage(
        DesktopNavId::transfers, QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Transfers/qml/DesktopTransfersScreen.qml")));
}

TransfersPagesRuntime::~TransfersPagesRuntime()
{
    // The static pointers are cleared before the unique_ptr members free the models, so none is
    // left pointing at a deleted object.
    TransfersPageModel::setInstance(nullptr);
    ReceivedFilesModel::setInstance(nullptr);
    TransferJoinModel::setInstance(nullptr);
}

} // namespace velstrom
