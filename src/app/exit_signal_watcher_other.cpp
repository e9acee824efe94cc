#include "app/exit_signal_watcher.h"

namespace velstrom {

// Windows ends a windowed application through the session (the application's
// commit-data request and quit), which the start-up wiring already follows.
struct ExitSignalWatcher::Native { };

ExitSignalWatcher::ExitSignalWatcher(QObject *parent)
    : QObject(parent)
    , m_native(std::make_unique<Native>())
{
}

ExitSignalWatcher::~ExitSignalWatcher() = default;

bool ExitSignalWatcher::active() const
{
    return false;
}

} // namespace velstrom
