// Answers of the cloud's auth, document, storage and function services, and
// the files a deployment or an update brings: error bodies down to the text
// the user sees, file metadata, second-factor lists, the update manifest and
// the deployment settings file.
#include "fuzz_input.h"

#include "cloud/auth_exception.h"
#include "cloud/backend_functions.h"
#include "cloud/cloud_error.h"
#include "cloud/file_metadata.h"
#include "cloud/multi_factor_resolver.h"
#include "core/deployment_settings.h"
#include "core/errors/velstrom_error.h"
#include "core/ini_file.h"
#include "updates/app_update_manifest.h"

using namespace velstrom;

namespace {

// The message a failed call ends in, as the pages show it.
template<typename Error> void showError(const Error &error)
{
    keep(VelstromError::fromAny(std::make_exception_ptr(error)));
}

void readErrorBody(const QByteArray &body)
{
    // The status picks the branch; the first byte of the body is reused for it.
    const int status = 400 + (body.isEmpty() ? 0 : uchar(body.at(0)) % 110);
    showError(AuthException::fromErrorResponse(status, body));
    showError(CloudError::fromDocumentResponse(status, body));
    FunctionResult result;
    result.status = status;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    result.bodyIsObject = doc.isObject();
    result.body = doc.object();
    keep(result.ok());
    keep(VelstromError::fromText(result.errorOr(QStringLiteral("Request failed"))));
}

void readSignInAnswer(const QByteArray &body)
{
    const QJsonObject answer = fuzz::objectOf(body);
    const MultiFactorResolver resolver
        = MultiFactorResolver::fromResponse(answer.value(QLatin1String("mfaPendingCredential")).toString(),
            answer.value(QLatin1String("mfaInfo")).toArray());
    keep(resolver.hints.size());
    keep(FileMetadata::fromJson(answer).name);
}

void readDeploymentSettings(const QByteArray &text)
{
    const QString decoded = QString::fromUtf8(text);
    keep(parseIni(decoded).entries.size());
    try {
        keep(DeploymentSettings::fromText(decoded, QStringLiteral("velstrom.ini")));
    } catch (const DeploymentSettingsError &error) {
        keep(error.what());
    }
}

void readUpdateManifest(const QByteArray &body)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return;
    const AppUpdateManifest manifest = AppUpdateManifest::fromJson(document.object());
    keep(manifest.windowsUrl);
    keep(AppUpdateManifest::parseBuild(QString::fromUtf8(body.left(20))));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::Input input = fuzz::split(data, size, {"error", "sign-in", "deployment-settings", "update-manifest"});
    switch (input.kind) {
    case 0:
        readErrorBody(input.payload);
        break;
    case 1:
        readSignInAnswer(input.payload);
        break;
    case 2:
        readDeploymentSettings(input.payload);
        break;
    default:
        readUpdateManifest(input.payload);
        break;
    }
    return 0;
}
