#pragma once

#include "transfer/file_transfer_result.h"

#include <QList>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace velstrom {

// Picks the files to send. The dialog is the application's (the system's
// file-open dialog); a picked file is read from disk only while it is sent.
class MobileUploadPicker {
public:
    // The chosen paths; empty when the dialog was cancelled.
    using ChooseFiles = std::function<QCoro::Task<QStringList>(bool allowMultiple)>;

    explicit MobileUploadPicker(ChooseFiles choose);

    // One upload per chosen file, in the dialog's order; empty when cancelled.
    // Folders and paths that are not files are left out.
    QCoro::Task<QList<PickedUpload>> pick(bool allowMultiple = true);

    // The same for paths dropped onto a page.
    static QList<PickedUpload> fromPaths(const QStringList &paths);

private:
    ChooseFiles m_choose;
};

} // namespace velstrom
