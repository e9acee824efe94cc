#pragma once

#include "cloud/auth_user.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class Clock;
class CloudAccount;
class ExternalBrowser;
class HttpClient;
class VelstromEnv;
class VelstromStrings;

// Discord sign-in: a session from the backend functions, the consent page in
// the browser, then a status poll until a custom token arrives. Failures
// throw AuthException with the "discord-..." codes.
class DiscordSignInService final : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds pollInterval {2000};
        // Bounds the whole flow: the session request, each status request and the waits between them.
        std::chrono::milliseconds deadline {std::chrono::seconds(300)};
    };

    struct Deps {
        HttpClient *http = nullptr;
        const VelstromEnv *env = nullptr;
        CloudAccount *account = nullptr;
        ExternalBrowser *browser = nullptr;
        const Clock *clock = nullptr;
        const VelstromStrings *strings = nullptr; // null: the current language
    };

    DiscordSignInService(Deps deps, Options options, QObject *parent = nullptr);
    explicit DiscordSignInService(Deps deps, QObject *parent = nullptr);

    QCoro::Task<AuthUser> signIn();

private:
    // Polls until `deadline` (the clock's milliseconds), each request bounded by the time left.
    QCoro::Task<QString> pollForToken(QString sessionId, qint64 deadline);
    // The text of a string key in the given language, else the current one.
    QString text(const QString &key) const;

    Deps m_deps;
    Options m_options;
};

} // namespace velstrom
