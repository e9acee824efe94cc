/*
 * Keeps the secrets as string values in one JSON object. Nothing is cached: each read, write and
 * removal loads the whole file again, and a change is saved by writing the whole object back. None
 * of the coroutines suspends, so the disk work is done before the caller gets its task.
 */
#include "platform/file_secret_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace velstrom {

FileSecretStore::FileSecretStore(QString filePath, QObject *parent)
    : SecretStore(parent)
    , m_filePath(std::move(filePath))
{
}

QJsonObject FileSecretStore::load() const
{
    QFile file(m_filePath);
    // A file that can't be opened, such as one not yet created, counts as an empty store.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool FileSecretStore::save(const QJsonObject &values) const
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Restrict the temporary file before any secret is written into it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
    // commit() also returns false after a failed write, so the result of write() needs no check of
    // its own.
    return file.commit();
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key)
{
    const QJsonValue value = load().value(key);
    if (!value.isString())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<bool> FileSecretStore::write(QString key, QString value)
{
    QJsonObject values = load();
    values.insert(key, value);
    co_return save(values);
}

QCoro::Task<> FileSecretStore::remove(QString key)
{
    QJsonObject values = load();
    if (values.contains(key)) {
        values.remove(key);
        save(values);
    }
    co_return;
}

} // namespace velstrom
