#pragma once

#include "assistant/orvo_voice_launch.h"

namespace velstrom {

class SingleInstanceGuard;

// On a PC the voice channel is the command line: `velstrom --ask "…"` hands
// the question to the first launch as its pending one, and a later launch
// hands it to the running instance through the single-instance channel.
class LaunchVoiceChannel final : public OrvoVoiceChannel {
    Q_OBJECT
public:
    LaunchVoiceChannel(QString launchQuestion, SingleInstanceGuard *guard, QObject *parent = nullptr);
    QCoro::Task<std::optional<QString>> takePendingQuery() override;

private:
    QString m_launchQuestion;
};

} // namespace velstrom
