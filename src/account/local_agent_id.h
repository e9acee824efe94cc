#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velstrom {

class AgentApi;

inline constexpr std::chrono::milliseconds localAgentIdTimeout {2000};

// The id the agent on this PC reports for itself on "/ping" (asked without
// credentials); none for any other answer and for every error.
QCoro::Task<std::optional<QString>> askLocalAgentId(AgentApi *api, QString localAgentBase);

} // namespace velstrom
