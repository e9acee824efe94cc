/*
 * Feeds questions from the command line into the voice channel: the first launch's as the pending
 * query, later ones straight to orvoQuery.
 */
#include "assistant/launch_voice_channel.h"

#include "platform/single_instance_guard.h"

namespace velstrom {

LaunchVoiceChannel::LaunchVoiceChannel(QString launchQuestion, SingleInstanceGuard *guard, QObject *parent)
    : OrvoVoiceChannel(parent)
    , m_launchQuestion(std::move(launchQuestion))
{
    if (guard)
        connect(guard, &SingleInstanceGuard::questionReceived, this, &OrvoVoiceChannel::orvoQuery);
}

QCoro::Task<std::optional<QString>> LaunchVoiceChannel::takePendingQuery()
{
    // The exchange empties the member, so a second call finds nothing pending.
    const QString question = std::exchange(m_launchQuestion, QString()).trimmed();
    if (question.isEmpty())
        co_return std::nullopt;
    co_return question;
}

} // namespace velstrom
