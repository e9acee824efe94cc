/*
 * Carries exit signals from a handler, where almost nothing may be called, to the Qt event loop.
 * The handler writes the signal number as one byte into a socket pair, a notifier on the other end
 * wakes the loop, and the watcher emits exitRequested. A global descriptor links the handler to
 * the current watcher, which is why only one can be active.
 */
#include "app/exit_signal_watcher.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcExitSignals, "velstrom.app.signals", QtWarningMsg)

namespace velstrom {

namespace {

constexpr std::array<int, 3> watchedSignals {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read on the event loop: the only thing a signal
// handler may safely do here is write(2).
volatile std::sig_atomic_t g_writeEnd = -1;

void forwardSignal(int signalNumber)
{
    // The handler can interrupt code that is about to read errno, so the value is put back after
    // the write.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (g_writeEnd >= 0) {
        // A full channel already holds a request to leave; nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

// The handler writes to fds[0] and the notifier reads from fds[1]; -1 means not opened.
struct ExitSignalWatcher::Native {
    std::array<int, 2> fds {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    bool installed = false;
};

ExitSignalWatcher::ExitSignalWatcher(QObject *parent)
    : QObject(parent)
    , m_native(std::make_unique<Native>())
{
    if (g_writeEnd >= 0) {
        qCWarning(lcExitSignals) << "another watcher already handles the exit signals";
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_native->fds.data()) != 0) {
        qCWarning(lcExitSignals) << "no channel for the exit signals, errno" << errno;
        return;
    }
    ::fcntl(m_native->fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_native->fds[1], F_SETFL, O_NONBLOCK);
    // Set before the handlers are installed, so the first signal already finds a channel.
    g_writeEnd = m_native->fds[0];
    m_native->notifier = std::make_unique<QSocketNotifier>(m_native->fds[1], QSocketNotifier::Read);
    connect(m_native->notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Reads until the non-blocking socket is empty. SIGTERM arrives as byte 15 and gives
        // exitRequested(15); two waiting bytes give two signals.
        while (::read(m_native->fds[1], &byte, 1) == 1)
            Q_EMIT exitRequested(byte);
    });
    struct sigaction action { };
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : watchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    m_native->installed = true;
}

ExitSignalWatcher::~ExitSignalWatcher()
{
    if (!m_native->installed) {
        for (const int fd : m_native->fds) {
            if (fd >= 0)
                ::close(fd);
        }
        return;
    }
    // Default handling returns first, and only then is the channel closed, so a later signal does
    // not write to a closed descriptor.
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : watchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    g_writeEnd = -1;
    m_native->notifier.reset();
    ::close(m_native->fds[0]);
    ::close(m_native->fds[1]);
}

bool ExitSignalWatcher::active() const
{
    return m_native->installed;
}

} // namespace velstrom
