#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace velstrom {

// Who the agent client speaks for: the bearer token and the id of the agent
// this PC currently talks to. Read afresh for every request.
class AgentCredentials {
public:
    virtual ~AgentCredentials() = default;
    virtual QCoro::Task<std::optional<QString>> agentToken() = 0;
    virtual QCoro::Task<std::optional<QString>> activeAgentId() = 0;
};

} // namespace velstrom
