#pragma once

#include <QObject>

#include <memory>

namespace velstrom {

class AppContext;
class AutomationsPageModel;
class DesktopShell;

// The automations page of the shell: its view-model, created once, handed to
// QML and registered with the shell's automation destination.
class AutomationsRuntime final : public QObject {
    Q_OBJECT
public:
    AutomationsRuntime(AppContext &context, DesktopShell &shell, QObject *parent = nullptr);
    ~AutomationsRuntime() override;

    AutomationsPageModel &page() const { return *m_page; }

private:
    std::unique_ptr<AutomationsPageModel> m_page;
};

} // namespace velstrom
