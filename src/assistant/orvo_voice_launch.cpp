/*
 * Takes voice questions from a channel, checks them against the user's preferences and holds the
 * latest one until take() collects it. Both routes, the signal and the question pending at launch,
 * meet in accept(), which awaits allowed() before storing anything. A newer accepted question
 * replaces one that was not collected.
 */
#include "assistant/orvo_voice_launch.h"

#include "account/agent_identity_store.h"
#include "account/mobile_prefs.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

namespace velstrom {

namespace {
Q_LOGGING_CATEGORY(lcVoice, "velstrom.assistant.voice", QtWarningMsg)
}

OrvoVoiceLaunch::OrvoVoiceLaunch(AgentIdentityStore *identity, MobilePrefs *prefs, QObject *parent)
    : QObject(parent)
    , m_identity(identity)
    , m_prefs(prefs)
{
}

QCoro::Task<> OrvoVoiceLaunch::init(OrvoVoiceChannel *channel)
{
    // A null channel leaves the flag unset, so a later init() with a real channel still works;
    // after that, repeated calls would only connect the signal twice.
    if (m_initialised || !channel)
        co_return;
    m_initialised = true;
    // Connected before the await below, so a question that arrives while the pending one is being
    // fetched is not missed.
    connect(channel, &OrvoVoiceChannel::orvoQuery, this, [this](const QString &text) {
        if (!text.trimmed().isEmpty())
            QCoro::connect(accept(text.trimmed(), QStringLiteral("orvoQuery")), this, [] {});
    });
    // The object may be destroyed while the coroutine is suspended; the guard then turns null and
    // no member is touched.
    QPointer<OrvoVoiceLaunch> guard(this);
    std::optional<QString> pending;
    try {
        pending = co_await channel->takePendingQuery();
    } catch (const std::exception &error) {
        // Nothing answers the channel on a PC without a native voice side.
        qCDebug(lcVoice) << "no pending voice question:" << error.what();
    }
    if (guard && pending && !pending->trimmed().isEmpty())
        co_await accept(pending->trimmed(), QStringLiteral("pending"));
}

QCoro::Task<> OrvoVoiceLaunch::accept(QString text, QString source)
{
    QPointer<OrvoVoiceLaunch> guard(this);
    const bool permitted = co_await allowed(source);
    if (!guard || !permitted)
        co_return;
    m_holder = text;
    m_pendingQuery = text;
    Q_EMIT pendingQueryChanged();
}

QCoro::Task<bool> OrvoVoiceLaunch::allowed(QString source)
{
    // A plain statement: g++ 12 mishandles the temporaries of a co_await inside ?:.
    std::optional<QString> agentId;
    if (m_identity)
        agentId = co_await m_identity->activeAgentId();
    // With no identity store or no active agent, the preferences are asked with an empty id.
    const QString id = agentId.value_or(QString());
    const QString name = source.toLower();
    // Without preferences there is nothing to switch a source off, so each question is let
    // through.
    if (!m_prefs)
        co_return true;
    // The match is by substring, ignoring case. The sources init() passes, "orvoQuery" and
    // "pending", contain neither word and so follow the setting below.
    if (name.contains(QLatin1String("bixby")) || name.contains(QLatin1String("samsung")))
        co_return m_prefs->voiceBixbyEnabled(id);
    co_return m_prefs->voiceGeminiEnabled(id);
}

std::optional<QString> OrvoVoiceLaunch::take()
{
    const QString text = (m_holder ? *m_holder : m_pendingQuery.value_or(QString())).trimmed();
    const bool hadPending = m_pendingQuery.has_value();
    // Both copies are cleared before the signal, so a slot that calls take() again gets nullopt
    // and not the same question twice.
    m_holder.reset();
    m_pendingQuery.reset();
    if (hadPending)
        Q_EMIT pendingQueryChanged();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace velstrom
