#pragma once

#include <QString>

namespace velstrom {

// Pinning the application to the taskbar; the Windows form belongs to the
// Windows-integration work, other desktops cannot pin.
class TaskbarPinService {
public:
    struct Result {
        bool ok = false;
        QString message;
    };
    virtual ~TaskbarPinService() = default;
    virtual bool isPinned() const = 0;
    virtual Result pinToTaskbar() = 0;
};

class UnsupportedTaskbarPinService final : public TaskbarPinService {
public:
    bool isPinned() const override { return false; }
    Result pinToTaskbar() override
    {
        return {false, QStringLiteral("Pinning to the taskbar is available on Windows only.")};
    }
};

} // namespace velstrom
