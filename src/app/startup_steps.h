#pragma once

#include "app/startup_sequence.h"

#include <QString>

#include <functional>
#include <memory>

class QQmlApplicationEngine;

namespace velstrom {

class AccountRuntime;
class AppContext;
class AppDeparture;
class AppInfo;
class AssistantRuntime;
class AutomationsRuntime;
class DevicesRuntime;
class NotebookRuntime;
class OverlayRuntime;
class PcPagesRuntime;
class PhoneLinkRuntime;
class DesktopRuntime;
class ExitSignalWatcher;
class SettingsRuntime;
class SocialRuntime;
class TransferRuntime;
class TransfersPagesRuntime;
class UpdatesRuntime;
struct DeploymentSettings;

// What the start-up steps build and hand on to each other.
struct StartupState {
    QString deploymentFile; // empty: the compiled-in deployment
    std::function<std::unique_ptr<AppContext>(DeploymentSettings)> makeContext;

    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<AppInfo> appInfo;
    std::unique_ptr<DesktopRuntime> desktop;
    std::unique_ptr<PcPagesRuntime> pcPages;
    std::unique_ptr<TransferRuntime> transfers;
    std::unique_ptr<SocialRuntime> social;
    std::unique_ptr<AccountRuntime> account;
    std::unique_ptr<TransfersPagesRuntime> transfersPages;
    std::unique_ptr<DevicesRuntime> devices;
    std::unique_ptr<NotebookRuntime> notebook;
    std::unique_ptr<AutomationsRuntime> automations;
    std::unique_ptr<AssistantRuntime> assistant;
    // A question for the assistant given on the command line ("--ask").
    QString askQuestion;
    // Every way of leaving marks this PC offline through it first.
    std::unique_ptr<AppDeparture> departure;
    std::unique_ptr<ExitSignalWatcher> exitSignals;
    std::unique_ptr<OverlayRuntime> overlay;
    std::unique_ptr<PhoneLinkRuntime> phoneLink;
    std::unique_ptr<UpdatesRuntime> updates;
    std::unique_ptr<SettingsRuntime> settings;
    // Another instance of this user's application runs and was asked to come forward.
    bool handedToRunningInstance = false;

    StartupState();
    ~StartupState();
};

// The application's start-up, in its fixed order. Steps whose subsystems are
// not built yet are present by name and do nothing.
StartupSequence buildStartupSequence(StartupState &state);

} // namespace velstrom
