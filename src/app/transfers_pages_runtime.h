#pragma once

#include <QObject>

#include <memory>

namespace velstrom {

class AppContext;
class AuthGate;
class DesktopShell;
class ReceivedFilesModel;
class SocialRuntime;
class TransferJoinModel;
class TransferRuntime;
class TransfersPageModel;

// The transfers page (send and received tabs) and the join screen a
// transfer link opens, created once and registered with the shell.
class TransfersPagesRuntime final : public QObject {
    Q_OBJECT
public:
    TransfersPagesRuntime(AppContext &context, DesktopShell &shell, TransferRuntime &transfers, SocialRuntime &social,
        AuthGate *gate, QObject *parent = nullptr);
    ~TransfersPagesRuntime() override;

    TransfersPageModel &page() const { return *m_page; }
    ReceivedFilesModel &received() const { return *m_received; }
    TransferJoinModel &join() const { return *m_join; }

private:
    std::unique_ptr<TransfersPageModel> m_page;
    std::unique_ptr<ReceivedFilesModel> m_received;
    std::unique_ptr<TransferJoinModel> m_join;
};

} // namespace velstrom
