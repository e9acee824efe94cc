#include "core/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace velstrom {

namespace {

// QSettings treats "/" as a group separator; our keys are flat, so keep them
// in the general section under their own names.
QString storageKey(const QString &key)
{
    QString k = key;
    return k.replace(u'/', u'_');
}

} // namespace

std::unique_ptr<Preferences> Preferences::openDefault(QObject *parent)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(folder);
    return std::make_unique<Preferences>(folder + QStringLiteral("/preferences.ini"), parent);
}

Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_settings(filePath, QSettings::IniFormat)
{
}

QString Preferences::filePath() const
{
    return m_settings.fileName();
}

void Preferences::checkAccess() const
{
    if (m_settings.status() != QSettings::NoError) {
        throw PreferenceStoreError(
            QStringLiteral("The preference file %1 cannot be read (%2)")
                .arg(filePath(),
                    m_settings.status() == QSettings::FormatError ? QStringLiteral("malformed")
                                                                  : QStringLiteral("access denied")));
    }
    const QFileInfo info(filePath());
    const QFileInfo folder(info.absolutePath());
    if ((info.exists() && !info.isWritable()) || (!info.exists() && !(folder.isDir() && folder.isWritable()))) {
        throw PreferenceStoreError(QStringLiteral("The preference file %1 cannot be written").arg(filePath()));
    }
}

std::optional<QString> Preferences::string(const QString &key) const
{
    const QVariant value = m_settings.value(storageKey(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> Preferences::boolean(const QString &key) const
{
    const auto text = string(key);
    if (!text)
        return std::nullopt;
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
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

void Preferences::setString(const QString &key, const QString &value)
{
    m_settings.setValue(storageKey(key), value);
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
    setString(key, QString::number(value, 'g', 17));
}

void Preferences::setJsonObject(const QString &key, const QJsonObject &value)
{
    setString(key, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
}

bool Preferences::contains(const QString &key) const
{
    return m_settings.contains(storageKey(key));
}

void Preferences::remove(const QString &key)
{
    m_settings.remove(storageKey(key));
    Q_EMIT changed(key);
}

void Preferences::sync()
{
    m_settings.sync();
}

} // namespace velstrom
