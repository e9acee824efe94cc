#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentApi;

// Desktop notifications, shown by the PC agent.
class NotificationService final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds timeout {3000};

    explicit NotificationService(AgentApi *api, QObject *parent = nullptr);

    QCoro::Task<> init();
    bool initialised() const { return m_initialised; }
    // Nothing to register in the desktop program.
    QCoro::Task<> registerFcmWithAgent();
    // Asks the agent to show a notification; every failure is ignored.
    QCoro::Task<> show(QString title, QString body);

private:
    AgentApi *m_api;
    bool m_initialised = false;
};

} // namespace velstrom
