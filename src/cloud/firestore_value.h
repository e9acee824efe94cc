#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace velstrom {

// Placeholder for "the server's time of the write"; see FieldValue.
struct ServerTimestamp {
    friend bool operator==(ServerTimestamp, ServerTimestamp) { return true; }
};

namespace FieldValue {
// A field set to this takes the commit time of the write on the server.
QVariant serverTimestamp();
bool isServerTimestamp(const QVariant &value);
} // namespace FieldValue

// Converts between the document store's typed values ({"stringValue": ...},
// {"integerValue": "42"}, ...) and QVariant / QJsonValue.
//
// Reading gives QString, qint64, double, bool, a null QVariant,
// CloudTimestamp (converts to QDateTime), QByteArray, DocumentReference
// (converts to its name), GeoPoint, QVariantMap and QVariantList. Writing
// takes the same, plus QDateTime; each comes back as the type it went in.
// Field names may be neither empty nor reserved ("__x__").
class FirestoreValue {
public:
    // Throws CloudError("invalid-argument") for a value with no typed form
    // (including a server timestamp, which only a write can carry).
    static QJsonObject encode(const QVariant &value);
    static QJsonObject encode(const QJsonValue &value);
    static QJsonObject encodeFields(const QVariantMap &fields);

    static QVariant decode(const QJsonObject &value);
    static QVariantMap decodeFields(const QJsonObject &fields);
    // The same as JSON: timestamps become RFC 3339 text, bytes base64 text.
    static QJsonValue decodeToJson(const QJsonObject &value);

    // Throws CloudError("invalid-argument") for an empty or reserved name.
    static void checkFieldName(const QString &name);
    // "__x__": kept for the service's own use.
    static bool isReservedName(const QString &name);

    // RFC 3339 in UTC with milliseconds, e.g. "2024-05-01T10:00:00.123Z".
    static QString formatTimestamp(const QDateTime &time);
    // Accepts up to nine fractional digits and any offset; invalid on failure.
    static QDateTime parseTimestamp(const QString &text);

    // One field name as a field-path segment: plain names as they are,
    // others in backquotes with "`" and "\" escaped.
    static QString quoteSegment(const QString &name);
    static QString fieldPath(const QStringList &segments);
};

} // namespace velstrom

Q_DECLARE_METATYPE(velstrom::ServerTimestamp)
