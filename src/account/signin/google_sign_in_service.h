#pragma once

#include "cloud/auth_user.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

struct DeploymentSettings;
class CloudAccount;
class ExternalBrowser;
class HttpClient;

// Google sign-in for an installed app: the consent page in the user's
// browser, a one-shot loopback redirect checked by state, PKCE (S256), the
// code exchanged for an ID token, then the account service's provider
// sign-in. Failures throw AuthException with the "desktop-..." codes.
class GoogleSignInService final : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString clientId; // empty: "desktop-google-not-configured"
        QString clientSecret; // installed apps' public secret; may be empty
        QUrl authorizationEndpoint;
        QUrl tokenEndpoint;
        std::chrono::milliseconds browserTimeout {std::chrono::minutes(5)};
        std::chrono::milliseconds exchangeTimeout {20000};

        // The client and endpoints of the deployment, with the default timeouts.
        static Config fromDeployment(const DeploymentSettings &settings);
    };

    // The loopback redirect path registered with the client.
    static inline const QString callbackPath = QStringLiteral("/callback");

    GoogleSignInService(
        Config config, HttpClient *http, CloudAccount *account, ExternalBrowser *browser, QObject *parent = nullptr);

    QCoro::Task<AuthUser> signIn();

Q_SIGNALS:
    // The consent page was handed to the browser (tests drive it from here).
    void browserOpened(const QUrl &url);

private:
    // The authorization code for an ID token; throws "desktop-token-exchange"
    // or "desktop-no-id-token".
    static QCoro::Task<QString> exchangeCode(
        HttpClient *http, Config config, QString code, QString verifier, QString redirectUri);

    Config m_config;
    HttpClient *m_http;
    CloudAccount *m_account;
    ExternalBrowser *m_browser;
};

} // namespace velstrom
