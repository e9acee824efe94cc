#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace velstrom::devcloud {

// The typed values of the document store (Value / MapValue in JSON form).
namespace values {

// Checks one Value and writes its canonical form; an error text otherwise.
std::optional<QString> normalize(
    const QJsonValue &value, const QString &where, QJsonObject *out, bool insideArray = false);
std::optional<QString> normalizeFields(const QJsonValue &fields, const QString &where, QJsonObject *out);

// The service's total order across types: null < boolean < number <
// timestamp < string < bytes < reference < geo point < array < map.
int compare(const QJsonObject &a, const QJsonObject &b);
bool isNumber(const QJsonObject &value);
bool isNaN(const QJsonObject &value);
bool isArray(const QJsonObject &value);
QJsonObject timestamp(qint64 micros);
QJsonObject reference(const QString &name);

// Field paths: "a.b", with back-quoted segments for names holding dots.
std::optional<QStringList> parseFieldPath(const QString &path);
std::optional<QJsonObject> get(const QJsonObject &fields, const QStringList &path);
void set(QJsonObject &fields, const QStringList &path, const QJsonObject &value);
void remove(QJsonObject &fields, const QStringList &path);
// Only the named paths (a projection).
QJsonObject project(const QJsonObject &fields, const QList<QStringList> &paths);

} // namespace values
} // namespace velstrom::devcloud
