#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace velstrom {

// The cloud project's web options.
struct CloudProjectOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    // When set, every cloud REST call goes to this origin followed by the
    // production host and path (the emulator convention). Empty in production.
    QUrl emulatorOrigin;
};

// The desktop's OAuth client for Google sign-in (installed-app flow).
struct GoogleOAuthOptions {
    QString clientId; // empty: Google sign-in is not offered by this build
    QString clientSecret; // installed apps' secret is not confidential; may be empty
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
};

// Deployment values the build supplies. Defaults come from CMake cache
// variables; a settings file may override any of them.
struct DeploymentSettings {
    QUrl appOrigin;
    QUrl relayOrigin;
    QUrl websiteOrigin;
    QUrl inviteLink;
    QUrl hostedDbUrl;
    QString hostedDbAnonKey;
    CloudProjectOptions cloud;
    GoogleOAuthOptions google;
    QString updatePublisher;
    // Where the Linux signature check finds the roots an installer's
    // signature must chain to; empty: the system's bundle.
    QString updateTrustAnchors;
    // The local agent stays at 127.0.0.1:5000 in production; development and
    // tests may move it so several stacks can run side by side.
    QUrl localAgentBase;

    QString sourceFile; // empty when only compiled-in defaults are in use
    QStringList warnings; // unknown keys and similar, for the caller to report

    static DeploymentSettings compiledDefaults();

    // Reads `path` over the compiled defaults. Throws DeploymentSettingsError
    // naming the file and the problem when it cannot be read or parsed.
    static DeploymentSettings fromFile(const QString &path);
    static DeploymentSettings fromText(const QString &text, const QString &sourceName);

    // The keys a settings file may hold, in "section/name" form.
    static QStringList knownKeys();
};

class DeploymentSettingsError : public std::runtime_error {
public:
    explicit DeploymentSettingsError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace velstrom
