#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace velstrom {

class AgentIdentityStore;
class MobilePrefs;

// The channel "com.velstrom/voice_launch": questions handed over by a voice
// assistant. `takePendingQuery` answers the question waiting since launch
// and throws when no native side answers; `orvoQuery` carries one that
// arrives while running.
class OrvoVoiceChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<std::optional<QString>> takePendingQuery() = 0;

Q_SIGNALS:
    void orvoQuery(const QString &text);
};

// Holds the voice question until the assistant page takes it. Each voice
// source can be switched off per agent (Gemini-style assistants and Bixby).
class OrvoVoiceLaunch final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pendingQuery READ pendingQueryText NOTIFY pendingQueryChanged)
public:
    OrvoVoiceLaunch(AgentIdentityStore *identity, MobilePrefs *prefs, QObject *parent = nullptr);

    QCoro::Task<> init(OrvoVoiceChannel *channel);
    // The waiting question, trimmed; none when there is none. Clears it.
    std::optional<QString> take();
    QCoro::Task<> accept(QString text, QString source);

    std::optional<QString> pendingQuery() const { return m_pendingQuery; }
    QString pendingQueryText() const { return m_pendingQuery.value_or(QString()); }

Q_SIGNALS:
    void pendingQueryChanged();

private:
    QCoro::Task<bool> allowed(QString source);

    AgentIdentityStore *m_identity;
    MobilePrefs *m_prefs;
    std::optional<QString> m_holder;
    std::optional<QString> m_pendingQuery;
    bool m_initialised = false;
};

} // namespace velstrom
