#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace velstrom {

// A document store time, to the microsecond the service keeps (QDateTime
// stops at milliseconds). Reading a document gives these; writing one back
// keeps every digit. toDateTime() and QVariant::toDateTime() give the
// millisecond form for display and arithmetic.
struct CloudTimestamp {
    qint64 micros = 0; // since 1970-01-01T00:00:00Z
    bool valid = false;

    static CloudTimestamp fromMicros(qint64 micros) { return {micros, true}; }
    static CloudTimestamp fromDateTime(const QDateTime &time);
    // RFC 3339 with up to nine fractional digits and any offset; invalid on failure.
    static CloudTimestamp parse(const QString &text);

    bool isValid() const { return valid; }
    QDateTime toDateTime() const;
    // RFC 3339 in UTC with six fractional digits, e.g. "2024-05-01T10:00:00.123456Z".
    QString toString() const;

    friend bool operator==(const CloudTimestamp &a, const CloudTimestamp &b)
    {
        return a.valid == b.valid && (!a.valid || a.micros == b.micros);
    }
    friend bool operator!=(const CloudTimestamp &a, const CloudTimestamp &b) { return !(a == b); }
};

// A reference value: the full name of a document
// ("projects/<p>/databases/(default)/documents/users/u1"). Reads as its name
// through QVariant::toString(); written back it stays a reference.
struct DocumentReference {
    QString name;

    friend bool operator==(const DocumentReference &a, const DocumentReference &b) { return a.name == b.name; }
};

// A geo point value; QVariant::toMap() gives {"latitude","longitude"}.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const GeoPoint &a, const GeoPoint &b)
    {
        return a.latitude == b.latitude && a.longitude == b.longitude;
    }
};

// Registers the QVariant conversions above (idempotent).
void registerDocumentValueTypes();

} // namespace velstrom

Q_DECLARE_METATYPE(velstrom::CloudTimestamp)
Q_DECLARE_METATYPE(velstrom::DocumentReference)
Q_DECLARE_METATYPE(velstrom::GeoPoint)
