#pragma once

#include <QObject>

#include <memory>

namespace velstrom {

// Turns the operating system's requests to end the process (SIGTERM, SIGINT,
// SIGHUP) into a Qt signal on the thread that created the watcher, so the
// application leaves the way the tray's Exit does instead of dying at once.
// One watcher at a time; the default handling returns when it is destroyed.
class ExitSignalWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ExitSignalWatcher(QObject *parent = nullptr);
    ~ExitSignalWatcher() override;

    // False where the platform sends no such signals, or when they could not be caught.
    bool active() const;

Q_SIGNALS:
    void exitRequested(int signalNumber);

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

} // namespace velstrom
