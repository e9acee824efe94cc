#pragma once

#include "assistant/orvo_chat_types.h"

#include <QJsonObject>
#include <QList>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velstrom {

class AgentApi;
class BackendFunctions;

// One chat turn with Orvo: the cloud assistant first, then the PC agent's own
// assistant, then the canned local answers. Never throws: every failure ends
// in a result whose reply tells the user what happened.
class OrvoService {
public:
    struct Options {
        std::chrono::milliseconds cloudTimeout {std::chrono::seconds(120)};
        std::chrono::milliseconds agentTimeout {std::chrono::seconds(90)};
    };
    // Longer replies are cut here: the page renders them and the history
    // document carries them, and a runaway answer must not stall either.
    static constexpr qsizetype maxReplyLength = 32000;

    OrvoService(BackendFunctions *functions, AgentApi *agent, Options options);
    OrvoService(BackendFunctions *functions, AgentApi *agent);

    // `messages`: the whole conversation, newest user turn last. `stats`: the
    // PC's current figures, used only by the local answers.
    QCoro::Task<OrvoChatResult> chat(QList<OrvoChatMessage> messages, QJsonObject stats);

    static QString signedOutText();
    static QString busyText();
    static QString sessionExpiredText();
    static QString notConfiguredText();
    static QString unreachableText();
    static QString localModelLabel();

private:
    // None when the agent could not be reached at all.
    QCoro::Task<std::optional<OrvoChatResult>> askAgent(QJsonObject body);
    static OrvoChatResult localAnswer(const QList<OrvoChatMessage> &messages, const QJsonObject &stats);
    static OrvoChatResult bounded(OrvoChatResult result);

    BackendFunctions *m_functions;
    AgentApi *m_agent;
    Options m_options;
};

} // namespace velstrom
