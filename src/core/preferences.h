#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSettings>
#include <QString>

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

// The local key-value preference store: flat lower_snake_case keys in an INI
// file. Values are typed at the edge so callers never see QVariant.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The user's preference file in the standard configuration folder.
    static std::unique_ptr<Preferences> openDefault(QObject *parent = nullptr);
    explicit Preferences(const QString &filePath, QObject *parent = nullptr);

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
    void sync();

Q_SIGNALS:
    void changed(const QString &key);

private:
    mutable QSettings m_settings;
};

} // namespace velstrom
