/*
 * Turns paths from a dialog or a drop into uploads. Both ways end in fromPaths, so the same filter
 * applies, and the result can be shorter than the input or empty.
 */
#include "transfer/mobile_upload_picker.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace velstrom {

namespace {
Q_LOGGING_CATEGORY(lcPicker, "velstrom.transfer.picker", QtWarningMsg)
} // namespace

MobileUploadPicker::MobileUploadPicker(ChooseFiles choose)
    : m_choose(std::move(choose))
{
}

QCoro::Task<QList<PickedUpload>> MobileUploadPicker::pick(bool allowMultiple)
{
    QStringList paths = co_await m_choose(allowMultiple);
    // Holds a single pick to the first path even if the dialog hands back several.
    if (!allowMultiple && paths.size() > 1)
        paths = paths.mid(0, 1);
    co_return fromPaths(paths);
}

QList<PickedUpload> MobileUploadPicker::fromPaths(const QStringList &paths)
{
    QList<PickedUpload> picked;
    for (const QString &path : paths) {
        if (!QFileInfo(path).isFile()) {
            qCDebug(lcPicker) << "not a file, left out:" << path;
            continue;
        }
        picked << PickedUpload::fromFile(path);
    }
    return picked;
}

} // namespace velstrom
