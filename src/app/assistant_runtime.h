#pragma once

#include "assistant/launch_voice_channel.h"
#include "assistant/orvo_voice_launch.h"

#include <QObject>
#include <QString>

#include <memory>

namespace velstrom {

class AppContext;
class DesktopShell;
class OrvoChatStore;
class OrvoScreenModel;
class OrvoService;
class SingleInstanceGuard;

// The assistant page of the shell: the chat service, the history store, the
// voice hand-off and the screen's model, created once. A voice question
// opens the assistant page when someone is signed in.
class AssistantRuntime final : public QObject {
    Q_OBJECT
public:
    AssistantRuntime(AppContext &context, DesktopShell &shell, SingleInstanceGuard *guard, QString launchQuestion,
        QObject *parent = nullptr);
    ~AssistantRuntime() override;

    // The voice hand-off step of start-up.
    QCoro::Task<> initVoice();
    // Opens the assistant with a waiting voice question, when there is one
    // and someone is signed in (also called once after the first frame).
    void checkVoiceQuestion();

    OrvoVoiceLaunch &voice() const { return *m_voice; }
    OrvoChatStore &store() const { return *m_store; }
    OrvoScreenModel &screen() const { return *m_screen; }

private:
    AppContext &m_context;
    bool m_pushedShown = false;
    DesktopShell &m_shell;
    std::unique_ptr<LaunchVoiceChannel> m_channel;
    std::unique_ptr<OrvoChatStore> m_store;
    std::unique_ptr<OrvoService> m_service;
    std::unique_ptr<OrvoVoiceLaunch> m_voice;
    std::unique_ptr<OrvoScreenModel> m_screen;
};

} // namespace velstrom
