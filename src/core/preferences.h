#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velstrom {

class PreferenceStoreError : public std::runtime_error {
public:
    explicit PreferenceStoreError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

class PreferenceFileWriter;

// The local key-value preference store: flat lower_snake_case keys in an INI
// file. Values are typed at the edge so callers never see QVariant.
//
// Reads and writes touch an in-memory copy; the file is rewritten on a
// worker thread, because one large value (the notebooks' local copy) makes
// each rewrite cost hundreds of milliseconds.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The user's preference file in the standard configuration folder.
    static std::unique_ptr<Preferences> openDefault(QObject *parent = nullptr);
    explicit Preferences(const QString &filePath, QObject *parent = nullptr);
    // Waits until every change is on disk.
    ~Preferences() override;

    QString filePath() const;

    // Throws PreferenceStoreError when the file cannot be read or written.
    void checkAccess() const;

    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> real(const QString &key) const;
    // A stored JSON object; anything unreadable reads as nothing.
    std::optional<QJsonObject> jsonObject(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setReal(const QString &key, double value);
    void setJsonObject(const QString &key, const QJsonObject &value);

    bool contains(const QString &key) const;
    void remove(const QString &key);
    // Returns once every change made so far is on disk.
    void sync();

Q_SIGNALS:
    void changed(const QString &key);

private:
    void store(const QString &storedKey, const std::optional<QString> &value);

    QString m_filePath;
    QHash<QString, QVariant> m_values;
    // QSettings::Status of the last read or write, set by the writer.
    std::atomic<int> m_status {0};
    QThread m_thread;
    PreferenceFileWriter *m_writer = nullptr;
};

} // namespace velstrom
