/*
 * Describes a picked file from what is on disk and turns a caught exception into text for the
 * user.
 */
#include "transfer/file_transfer_result.h"

#include "cloud/cloud_error.h"
#include "core/errors/velstrom_error.h"
#include "core/http_client.h"
#include "core/velstrom_env.h"

#include <QFileInfo>

namespace velstrom {

PickedUpload PickedUpload::fromFile(const QString &path)
{
    // A missing file gives size 0, which sendToFriend() rejects as empty.
    const QFileInfo info(path);
    return {info.fileName(), path, info.size()};
}

QString TransferTexts::noPairingToken(const QString &deviceName)
{
    return QStringLiteral("No pairing token for %1 — pair it from your phone first.").arg(deviceName);
}

QString TransferTexts::errorText(const std::exception_ptr &error)
{
    // error must not be null. Handlers are tried from top to bottom, so std::exception has to stay
    // below the specific types.
    try {
        std::rethrow_exception(error);
    } catch (const CloudError &e) {
        return e.message();
    } catch (const NetworkError &e) {
        return e.message();
    } catch (const StateError &e) {
        return e.message();
    } catch (const VelstromError &e) {
        return e.title();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return sendFailed;
    }
}

} // namespace velstrom
