/*
 * Chooses the folders for received files and gives each file a usable, unused name. A download
 * first cleans its name with safeName() and takes a folder, then writes into the file from
 * openPartial() and hands it to commitUnique(), which renames it using uniqueCandidate(). Until
 * that rename the data exists only under the partial name. Failures come back as an empty path or
 * a null pointer.
 */
#include "transfer/velstrom_downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

namespace velstrom {

namespace {

const QStringList imageExtensions {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
    QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"),
    QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff")};

QString lastComponent(const QString &name)
{
    // Both separators count on every platform. With neither present the result is -1, and mid(0)
    // keeps the whole name.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(slash + 1);
}

QString ensured(const QString &path)
{
    // mkpath() also succeeds when the folder already exists, so this can run on every call.
    if (path.isEmpty() || !QDir().mkpath(path))
        return {};
    return path;
}

} // namespace

VelstromDownloads::Folders VelstromDownloads::systemFolders()
{
    return {QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
}

VelstromDownloads::VelstromDownloads(Folders folders)
    : m_folders(std::move(folders))
{
}

bool VelstromDownloads::isImageFilename(const QString &name)
{
    const QString base = lastComponent(name);
    const qsizetype dot = base.lastIndexOf(u'.');
    // "photo" and "photo." have no extension to look up.
    if (dot < 0 || dot == base.size() - 1)
        return false;
    return imageExtensions.contains(base.mid(dot + 1).toLower());
}

QString VelstromDownloads::safeName(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\x00-\\x1f\\x7f<>:\"|?*]"));
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"), QRegularExpression::CaseInsensitiveOption);
    QString base = lastComponent(name);
    base.replace(forbidden, QStringLiteral("_"));
    // Windows drops trailing dots and spaces, which could turn "a.txt." into another file's name.
    while (base.endsWith(u'.') || base.endsWith(u' '))
        base.chop(1);
    base = base.trimmed();
    // A name made only of dots and spaces, such as "...", has nothing left by now and becomes
    // "file".
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("file");
    // A reserved word counts alone or before a dot: "con.txt" becomes "_con.txt", while
    // "console.txt" stays.
    if (reserved.match(base).hasMatch())
        base.prepend(u'_');
    return base.left(200);
}

QString VelstromDownloads::velstromFolder() const
{
    const QString root = m_folders.downloads.isEmpty() ? m_folders.documents : m_folders.downloads;
    return root.isEmpty() ? QString() : ensured(QDir(root).filePath(QStringLiteral("Velstrom")));
}

QString VelstromDownloads::galleryFolder() const
{
    return m_folders.documents.isEmpty()
        ? QString()
        : ensured(QDir(m_folders.documents).filePath(QStringLiteral("Velstrom/Pictures")));
}

// The folder must already exist, since opening a file does not create it.
std::unique_ptr<QFile> VelstromDownloads::openPartial(const QString &folder)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto file = std::make_unique<QFile>(
            QDir(folder).filePath(QStringLiteral(".velstrom-partial-%1")
                                      .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))));
        // NewOnly makes the open fail if the name is taken, so an existing file is never
        // truncated; the next round draws another random name.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
    }
    return nullptr;
}

QString VelstromDownloads::uniqueCandidate(const QString &folder, const QString &name, int from)
{
    const QDir dir(folder);
    // Only the last dot splits the name: "archive.tar.gz" is followed by "archive.tar_1.gz". The
    // name has to be a plain file name, because filePath() returns an absolute path unchanged.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot >= 0 ? name.left(dot) : name;
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    QString candidate
        = from == 0 ? dir.filePath(name) : dir.filePath(QStringLiteral("%1_%2%3").arg(stem).arg(from).arg(extension));
    // Counting goes on after the starting number: from 3, "a_3.txt" is tried first and then
    // "a_4.txt".
    for (int n = qMax(from, 0) + 1; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(extension));
    return candidate;
}

QString VelstromDownloads::commitUnique(std::unique_ptr<QFile> partial, const QString &name)
{
    const QString partialPath = partial->fileName();
    const QString folder = QFileInfo(partialPath).absolutePath();
    // Buffered data can still fail to reach the disk here, for example when it is full. Such a
    // file is removed and never gets its final name.
    const bool flushed = partial->flush();
    // Closed before the rename, because Windows can refuse to rename an open file.
    partial->close();
    if (!flushed) {
        QFile::remove(partialPath);
        return {};
    }
    // A rename never replaces a file: if another writer took the name in
    // between, the next free one is tried.
    for (int from = 0; from < 100; ++from) {
        // Each failed rename raises the starting number, so the search moves on even if the same
        // name still looks free.
        const QString target = uniqueCandidate(folder, name, from);
        if (QFile::rename(partialPath, target))
            return target;
    }
    QFile::remove(partialPath);
    return {};
}

} // namespace velstrom
