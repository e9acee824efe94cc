#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace velstrom::PhoneRecord {

// How the phone's records (SMS, calls, gallery items) are read: a value of
// another type is read through its text form; a number field that is not a
// number counts as absent.
QString text(const QJsonObject &record, const QString &key);
std::optional<double> number(const QJsonObject &record, const QString &key);

// The records of the agent's answer `body` under `key`; entries that are not
// objects are skipped.
QList<QJsonObject> recordsIn(const QByteArray &body, const QString &key);
QList<QJsonObject> recordsOf(const QJsonValue &list);

// A "date": a number, or a text holding an integer; anything else is 0.
qint64 moment(const QJsonValue &date);
// A record's "date" for ordering, in milliseconds: only a number counts
// (else 0), and seconds are compared as the moment they stand for.
qint64 orderingMoment(const QJsonObject &record);

// "Just now", "5m ago", "3h ago", else the local month/day. Values up to
// 10^12 are seconds, larger ones milliseconds; below 1 gives "".
QString relativeTime(const QJsonValue &date, const QDateTime &now);

} // namespace velstrom::PhoneRecord
