#pragma once

#include <QObject>

#include <QCoroTask>

#include <memory>

namespace velstrom {

class AppContext;
class CrossNotesStore;
class DesktopShell;
class NotebookModels;
class NotebookService;
class NotebookShellModel;

// The notebook page of the shell: its storage, service and screen model,
// created once and registered with the shell's notebook destination. The
// store follows the account: it listens to the signed-in user's document
// while the page is open.
class NotebookRuntime final : public QObject {
    Q_OBJECT
public:
    NotebookRuntime(AppContext &context, DesktopShell &shell, QObject *parent = nullptr);
    ~NotebookRuntime() override;

    CrossNotesStore &store() const { return *m_store; }
    NotebookShellModel &screen() const { return *m_screen; }

    // Before the account signs out: a waiting edit is saved and pushed while
    // the user can still write to the cloud.
    QCoro::Task<> beforeSignOut();
    // Before the process ends: a waiting edit is saved to the preference file.
    void beforeQuit();

private:
    AppContext &m_context;
    std::unique_ptr<NotebookModels> m_models;
    std::unique_ptr<CrossNotesStore> m_store;
    std::unique_ptr<NotebookService> m_service;
    std::unique_ptr<NotebookShellModel> m_screen;
};

} // namespace velstrom
