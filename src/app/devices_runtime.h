#pragma once

#include <QObject>

#include <memory>

namespace velstrom {

class AppContext;
class DesktopShell;
class DevicesPageModel;

// The devices page of the shell: its view-model, created once, handed to QML
// and registered with the shell's devices destination.
class DevicesRuntime final : public QObject {
    Q_OBJECT
public:
    DevicesRuntime(AppContext &context, DesktopShell &shell, QObject *parent = nullptr);
    ~DevicesRuntime() override;

    DevicesPageModel &page() const { return *m_page; }

private:
    std::unique_ptr<DevicesPageModel> m_page;
};

} // namespace velstrom
