/*
 * Keeps preferences in memory for immediate reads and writes them to an INI file on a worker
 * thread. The constructor waits while the worker loads the file; after that, a change updates the
 * in-memory map first and is then queued to the writer. The map has no lock, so a Preferences
 * object should be used from one thread. The two threads share the file status through an atomic.
 * The destructor drains queued writes before it stops the thread.
 */
#include "core/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

namespace velstrom {

namespace {

// QSettings treats "/" as a group separator; our keys are flat, so keep them
// in the general section under their own names.
QString storageKey(const QString &key)
{
    // The replacement makes "a/b" and "a_b" the same entry, so keys must differ in more than that.
    QString k = key;
    return k.replace(u'/', u'_');
}

} // namespace

// Owns the file's QSettings on the worker thread. Changes queued within one
// turn of the worker's event loop end in a single rewrite of the file.
class PreferenceFileWriter : public QObject {
public:
    PreferenceFileWriter(QString filePath, std::atomic<int> *status)
        : m_filePath(std::move(filePath))
        , m_status(status)
    {
    }

    QHash<QString, QVariant> open()
    {
        // Created here and not in the constructor, so that the QSettings object belongs to the
        // worker thread.
        m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
        noteStatus();
        QHash<QString, QVariant> values;
        const QStringList keys = m_settings->allKeys();
        values.reserve(keys.size());
        for (const QString &key : keys)
            values.insert(key, m_settings->value(key));
        return values;
    }

    void write(const QString &key, const std::optional<QString> &value)
    {
        if (value)
            m_settings->setValue(key, *value);
        else
            m_settings->remove(key);
        // The flush goes behind writes already waiting in the queue. With three changes queued,
        // the first posts the flush, the other two run before it, and one sync covers them all.
        if (!m_flushQueued) {
            m_flushQueued = true;
            QMetaObject::invokeMethod(
                this, [this] { flush(); }, Qt::QueuedConnection);
        }
    }

    void flush()
    {
        // Cleared before syncing, so the next write queues a new flush.
        m_flushQueued = false;
        // A flush posted by an earlier write can still run after close() has released the
        // settings.
        if (!m_settings)
            return;
        m_settings->sync();
        noteStatus();
    }

    void close()
    {
        flush();
        m_settings.reset();
    }

private:
    void noteStatus() { m_status->store(static_cast<int>(m_settings->status())); }

    QString m_filePath;
    std::atomic<int> *m_status;
    std::unique_ptr<QSettings> m_settings;
    bool m_flushQueued = false;
};

std::unique_ptr<Preferences> Preferences::openDefault(QObject *parent)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The result is not checked here; checkAccess() reports a folder that does not exist.
    QDir().mkpath(folder);
    return std::make_unique<Preferences>(folder + QStringLiteral("/preferences.ini"), parent);
}

// The path is made absolute at once, so a later change of working directory does not move the
// file.
Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(QFileInfo(filePath).absoluteFilePath())
    , m_writer(new PreferenceFileWriter(m_filePath, &m_status))
{
    m_thread.setObjectName(QStringLiteral("preferences"));
    // The writer has no parent because Qt does not move an object with a parent to another thread.
    m_writer->moveToThread(&m_thread);
    m_thread.start();
    // The worker fills m_values while this thread is blocked, so the two never touch the map
    // together.
    QMetaObject::invokeMethod(
        m_writer, [this] { m_values = m_writer->open(); }, Qt::BlockingQueuedConnection);
}

Preferences::~Preferences()
{
    // Queued behind earlier writes, so those reach the file before it is closed. Blocking here
    // requires a caller outside the worker thread.
    QMetaObject::invokeMethod(
        m_writer, [writer = m_writer] { writer->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Deleted only after the thread has ended, when no event can still be delivered to the writer.
    delete m_writer;
}

QString Preferences::filePath() const
{
    return m_filePath;
}

// The status dates from the last load or flush. Call sync() first to learn about changes still in
// the queue.
void Preferences::checkAccess() const
{
    const auto status = static_cast<QSettings::Status>(m_status.load());
    if (status != QSettings::NoError) {
        throw PreferenceStoreError(
            QStringLiteral("The preference file %1 cannot be read (%2)")
                .arg(filePath(),
                    status == QSettings::FormatError ? QStringLiteral("malformed") : QStringLiteral("access denied")));
    }
    const QFileInfo info(filePath());
    const QFileInfo folder(info.absolutePath());
    // An existing file must be writable itself; a missing one needs an existing, writable folder
    // to be created in.
    if ((info.exists() && !info.isWritable()) || (!info.exists() && !(folder.isDir() && folder.isWritable()))) {
        throw PreferenceStoreError(QStringLiteral("The preference file %1 cannot be written").arg(filePath()));
    }
}

std::optional<QString> Preferences::string(const QString &key) const
{
    const auto found = m_values.constFind(storageKey(key));
    if (found == m_values.cend() || !found->isValid())
        return std::nullopt;
    return found->toString();
}

std::optional<bool> Preferences::boolean(const QString &key) const
{
    const auto text = string(key);
    if (!text)
        return std::nullopt;
    // The match is case-sensitive; "True" or "yes" counts as no value, not as false.
    if (*text == u"true" || *text == u"1")
        return true;
    if (*text == u"false" || *text == u"0")
        return false;
    return std::nullopt;
}

std::optional<qint64> Preferences::integer(const QString &key) const
{
    const auto text = string(key);
    bool ok = false;
    // A missing key leaves ok false, just as text such as "12abc" does, so both give no value and
    // a stored 0 stays distinct.
    const qint64 value = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<double> Preferences::real(const QString &key) const
{
    const auto text = string(key);
    bool ok = false;
    const double value = text ? text->toDouble(&ok) : 0;
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<QJsonObject> Preferences::jsonObject(const QString &key) const
{
    const auto text = string(key);
    if (!text)
        return std::nullopt;
    // Broken JSON and a top-level array both fail the object check and read as no value.
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

void Preferences::setString(const QString &key, const QString &value)
{
    // The map changes before the signal, so slots read the new value. The signal carries the
    // caller's key, not the stored form, and fires even if the value is the same.
    store(storageKey(key), value);
    Q_EMIT changed(key);
}

void Preferences::setBool(const QString &key, bool value)
{
    setString(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Preferences::setInteger(const QString &key, qint64 value)
{
    setString(key, QString::number(value));
}

void Preferences::setReal(const QString &key, double value)
{
    // Seventeen significant digits bring back the same double: 0.1 is stored as
    // 0.10000000000000001.
    setString(key, QString::number(value, 'g', 17));
}

void Preferences::setJsonObject(const QString &key, const QJsonObject &value)
{
    setString(key, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
}

// Tells only that an entry exists; a typed getter can still find its text unusable.
bool Preferences::contains(const QString &key) const
{
    return m_values.contains(storageKey(key));
}

void Preferences::remove(const QString &key)
{
    store(storageKey(key), std::nullopt);
    Q_EMIT changed(key);
}

void Preferences::sync()
{
    // Runs after the writes this thread queued earlier, so they are in the file's settings when it
    // syncs.
    QMetaObject::invokeMethod(
        m_writer, [writer = m_writer] { writer->flush(); }, Qt::BlockingQueuedConnection);
}

void Preferences::store(const QString &storedKey, const std::optional<QString> &value)
{
    if (value)
        m_values.insert(storedKey, *value);
    else
        m_values.remove(storedKey);
    // Captures copies, since the caller's strings may be gone when the worker runs this.
    QMetaObject::invokeMethod(m_writer, [writer = m_writer, storedKey, value] { writer->write(storedKey, value); });
}

} // namespace velstrom
