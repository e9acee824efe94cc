#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace velstrom {

// Where received files land and under which name. A received name never
// leaves its folder: only its last path component is used, made safe, and a
// file is written under a hidden partial name and renamed to a free name
// ("report.pdf", "report_1.pdf", ...) only once it is complete.
class VelstromDownloads {
public:
    struct Folders {
        QString downloads; // the user's Downloads folder; empty when there is none
        QString documents; // the application documents folder
    };

    static Folders systemFolders();
    explicit VelstromDownloads(Folders folders);

    static bool isImageFilename(const QString &name);
    // The last component after "/" or "\"; control characters and the
    // characters Windows forbids become "_"; empty, "." and ".." become
    // "file"; names reserved on Windows (CON, NUL, COM1, ...) get a "_" prefix.
    static QString safeName(const QString &name);

    // Downloads (else documents) + "Velstrom"; created when missing. Empty when it cannot be.
    QString velstromFolder() const;
    // Documents + "Velstrom/Pictures"; created when missing.
    QString galleryFolder() const;
    // The Downloads folder itself; empty when there is none.
    QString downloadsFolder() const { return m_folders.downloads; }

    // A new hidden partial file in `folder`, open for writing; nullptr when it cannot be made.
    static std::unique_ptr<QFile> openPartial(const QString &folder);
    // Flushes and renames a written partial file to a free name for `name`
    // in its folder; the final path, or empty (the partial file is then removed).
    static QString commitUnique(std::unique_ptr<QFile> partial, const QString &name);
    // The first free candidate: name, then stem_1.ext, stem_2.ext, ...
    static QString uniqueCandidate(const QString &folder, const QString &name, int from = 0);

private:
    Folders m_folders;
};

} // namespace velstrom
