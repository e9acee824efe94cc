/*
 * Builds deployment settings by laying the entries of an INI text over values compiled into the
 * program. fromFile() reads and decodes the file and hands the text to fromText(), which parses it
 * and looks up each key in a table of setters; the setter checks the value and stores it. An
 * unknown key only adds a warning, while an unreadable file, a parse error or a refused value
 * throws, so the caller never receives half-applied settings. knownKeys() lists the same table, so
 * it cannot drift from what fromText() accepts.
 */
#include "core/deployment_settings.h"

#include "core/ini_file.h"
#include "deployment_defaults.h"

#include <QFile>
#include <QHash>

#include <functional>

namespace velstrom {

namespace {

using Setter = std::function<bool(DeploymentSettings &, const QString &)>;

// Makes a setter for one URL member, picked by the member pointer. The setter returns false to
// refuse a value, which fromText() turns into an exception naming the line.
Setter urlField(QUrl DeploymentSettings::*field, bool allowEmpty = false)
{
    return [field, allowEmpty](DeploymentSettings &s, const QString &value) {
        // An empty value is settled before parsing. Unless allowEmpty is set it is refused, so an
        // entry left blank makes the load fail rather than fall back to the compiled default.
        if (value.isEmpty()) {
            s.*field = QUrl();
            return allowEmpty;
        }
        // Strict mode refuses malformed text that the default tolerant mode would try to repair.
        // The host and scheme tests are needed as well: "myhost:8080" parses with "myhost" as the
        // scheme and has no host.
        const QUrl url(value, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
            return false;
        s.*field = url;
        return true;
    };
}

// Takes the text as it is, so an empty value replaces a compiled default with an empty string.
Setter textField(QString DeploymentSettings::*field)
{
    return [field](DeploymentSettings &s, const QString &value) {
        s.*field = value;
        return true;
    };
}

// A pointer to a member of CloudProjectOptions can only be applied to the nested cloud object,
// hence a separate maker from textField().
Setter cloudField(QString CloudProjectOptions::*field)
{
    return [field](DeploymentSettings &s, const QString &value) {
        s.cloud.*field = value;
        return true;
    };
}

Setter googleText(QString GoogleOAuthOptions::*field)
{
    return [field](DeploymentSettings &s, const QString &value) {
        s.google.*field = value;
        return true;
    };
}

// Applies the same tests as urlField() to the nested google object. An empty value needs no branch
// of its own, because it has no host and is refused.
Setter googleUrl(QUrl GoogleOAuthOptions::*field)
{
    return [field](DeploymentSettings &s, const QString &value) {
        const QUrl url(value, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
            return false;
        s.google.*field = url;
        return true;
    };
}

// Maps each "section/name" key to the setter for its field. The list is built once, on the first
// call, and its order is the order knownKeys() returns. A new setting needs a row here to be
// accepted from a file, and a line in compiledDefaults() if it has a built-in value.
const QList<std::pair<QString, Setter>> &fieldTable()
{
    static const QList<std::pair<QString, Setter>> table = {
        {QStringLiteral("app/origin"), urlField(&DeploymentSettings::appOrigin)},
        {QStringLiteral("app/website_origin"), urlField(&DeploymentSettings::websiteOrigin)},
        {QStringLiteral("app/invite_link"), urlField(&DeploymentSettings::inviteLink)},
        {QStringLiteral("app/update_publisher"), textField(&DeploymentSettings::updatePublisher)},
        {QStringLiteral("app/update_trust_anchors"), textField(&DeploymentSettings::updateTrustAnchors)},
        {QStringLiteral("relay/origin"), urlField(&DeploymentSettings::relayOrigin)},
        {QStringLiteral("hosted_db/url"), urlField(&DeploymentSettings::hostedDbUrl)},
        {QStringLiteral("hosted_db/anon_key"), textField(&DeploymentSettings::hostedDbAnonKey)},
        {QStringLiteral("cloud/api_key"), cloudField(&CloudProjectOptions::apiKey)},
        {QStringLiteral("cloud/app_id"), cloudField(&CloudProjectOptions::appId)},
        {QStringLiteral("cloud/messaging_sender_id"), cloudField(&CloudProjectOptions::messagingSenderId)},
        {QStringLiteral("cloud/project_id"), cloudField(&CloudProjectOptions::projectId)},
        {QStringLiteral("cloud/auth_domain"), cloudField(&CloudProjectOptions::authDomain)},
        {QStringLiteral("cloud/storage_bucket"), cloudField(&CloudProjectOptions::storageBucket)},
        {QStringLiteral("cloud/emulator_origin"),
            [](DeploymentSettings &s, const QString &value) {
                // Unlike the other URL keys, this one accepts an empty value, which lets a file
                // switch off an emulator origin that the build supplies.
                if (value.isEmpty()) {
                    s.cloud.emulatorOrigin = QUrl();
                    return true;
                }
                const QUrl url(value, QUrl::StrictMode);
                s.cloud.emulatorOrigin = url;
                // Any scheme passes here, as only validity and a host are required. The value is
                // already stored at this point, but a refusal makes fromText() throw and discard
                // the settings.
                return url.isValid() && !url.host().isEmpty();
            }},
        {QStringLiteral("agent/local_base"), urlField(&DeploymentSettings::localAgentBase)},
        {QStringLiteral("google/client_id"), googleText(&GoogleOAuthOptions::clientId)},
        {QStringLiteral("google/client_secret"), googleText(&GoogleOAuthOptions::clientSecret)},
        {QStringLiteral("google/authorization_endpoint"), googleUrl(&GoogleOAuthOptions::authorizationEndpoint)},
        {QStringLiteral("google/token_endpoint"), googleUrl(&GoogleOAuthOptions::tokenEndpoint)},
    };
    return table;
}

} // namespace

// The compiled values are taken as they stand; the setters' checks apply only to values read from
// a settings text.
DeploymentSettings DeploymentSettings::compiledDefaults()
{
    DeploymentSettings s;
    s.appOrigin = QUrl(QStringLiteral(VELSTROM_DEFAULT_APP_ORIGIN));
    s.relayOrigin = QUrl(QStringLiteral(VELSTROM_DEFAULT_RELAY_ORIGIN));
    s.websiteOrigin = QUrl(QStringLiteral(VELSTROM_DEFAULT_WEBSITE_ORIGIN));
    s.inviteLink = QUrl(QStringLiteral(VELSTROM_DEFAULT_INVITE_LINK));
    s.hostedDbUrl = QUrl(QStringLiteral(VELSTROM_DEFAULT_HOSTED_DB_URL));
    s.hostedDbAnonKey = QStringLiteral(VELSTROM_DEFAULT_HOSTED_DB_KEY);
    s.cloud.apiKey = QStringLiteral(VELSTROM_DEFAULT_FIREBASE_API_KEY);
    s.cloud.appId = QStringLiteral(VELSTROM_DEFAULT_FIREBASE_APP_ID);
    s.cloud.messagingSenderId = QStringLiteral(VELSTROM_DEFAULT_FIREBASE_SENDER_ID);
    s.cloud.projectId = QStringLiteral(VELSTROM_DEFAULT_FIREBASE_PROJECT_ID);
    s.cloud.authDomain = QStringLiteral(VELSTROM_DEFAULT_FIREBASE_AUTH_DOMAIN);
    s.cloud.storageBucket = QStringLiteral(VELSTROM_DEFAULT_FIREBASE_STORAGE_BUCKET);
    const QString emulator = QStringLiteral(VELSTROM_DEFAULT_FIREBASE_EMULATOR_ORIGIN);
    if (!emulator.isEmpty())
        s.cloud.emulatorOrigin = QUrl(emulator);
    s.google.clientId = QStringLiteral(VELSTROM_DEFAULT_GOOGLE_CLIENT_ID);
    s.google.clientSecret = QStringLiteral(VELSTROM_DEFAULT_GOOGLE_CLIENT_SECRET);
    s.google.authorizationEndpoint = QUrl(QStringLiteral(VELSTROM_DEFAULT_GOOGLE_AUTHORIZATION_ENDPOINT));
    s.google.tokenEndpoint = QUrl(QStringLiteral(VELSTROM_DEFAULT_GOOGLE_TOKEN_ENDPOINT));
    s.updatePublisher = QStringLiteral(VELSTROM_DEFAULT_UPDATE_PUBLISHER);
    s.updateTrustAnchors = QStringLiteral(VELSTROM_DEFAULT_UPDATE_TRUST_ANCHORS);
    s.localAgentBase = QUrl(QStringLiteral(VELSTROM_DEFAULT_LOCAL_AGENT_BASE));
    return s;
}

QStringList DeploymentSettings::knownKeys()
{
    QStringList keys;
    for (const auto &[key, setter] : fieldTable())
        keys.append(key);
    return keys;
}

DeploymentSettings DeploymentSettings::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DeploymentSettingsError(
            QStringLiteral("Cannot read the deployment settings file %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    // Invalid byte sequences decode to replacement characters, so encoding the text again gives
    // different bytes. Comparing the two catches this before damaged text could end up in a
    // setting.
    if (text.toUtf8() != bytes) {
        throw DeploymentSettingsError(
            QStringLiteral("Cannot parse the deployment settings file %1: it is not UTF-8 text").arg(path));
    }
    // The path doubles as the source name, so later errors and warnings point at the file.
    return fromText(text, path);
}

DeploymentSettings DeploymentSettings::fromText(const QString &text, const QString &sourceName)
{
    const IniParseResult parsed = parseIni(text);
    if (!parsed.error.isEmpty()) {
        throw DeploymentSettingsError(QStringLiteral("Cannot parse the deployment settings file %1, line %2: %3")
                                          .arg(sourceName)
                                          .arg(parsed.errorLine)
                                          .arg(parsed.error));
    }

    // The table is a list, so it is copied into a hash to find each entry's setter by key. Keys
    // must match exactly, including case.
    QHash<QString, Setter> setters;
    for (const auto &[key, setter] : fieldTable())
        setters.insert(key, setter);

    // Starting from the defaults means that a key absent from the text keeps its compiled value.
    // Entries are applied in order, so if a key comes up twice the last value stands.
    DeploymentSettings settings = compiledDefaults();
    settings.sourceFile = sourceName;
    for (const IniEntry &entry : parsed.entries) {
        const auto it = setters.constFind(entry.key);
        if (it == setters.constEnd()) {
            settings.warnings.append(QStringLiteral("%1, line %2: unknown key \"%3\" is ignored")
                                         .arg(sourceName)
                                         .arg(entry.line)
                                         .arg(entry.key));
            // Loading goes on after an unknown key, so a file with a setting this build does not
            // know still works.
            continue;
        }
        if (!(*it)(settings, entry.value)) {
            throw DeploymentSettingsError(QStringLiteral(
                "Cannot parse the deployment settings file %1, line %2: \"%3\" is not a valid address: %4")
                                              .arg(sourceName)
                                              .arg(entry.line)
                                              .arg(entry.key, entry.value));
        }
    }
    return settings;
}

} // namespace velstrom
