#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace velstrom {

// A failed document, file or hosted-database operation. `code` is the
// client form of the service's status ("permission-denied", "not-found",
// "object-not-found", "unavailable", ...); `httpStatus` is 0 when no
// answer arrived.
class CloudError : public std::runtime_error {
public:
    CloudError(QString code, QString message, int httpStatus = 0);

    QString code() const { return m_code; }
    QString message() const { return m_message; }
    int httpStatus() const { return m_httpStatus; }

    // Worth another try later: the service was busy, slow or briefly broken
    // (unavailable, deadline-exceeded, internal, resource-exhausted, aborted).
    bool isTransient() const;

    // A document store error answer: {"error":{"code","message","status"}},
    // or the same as the first element of an array (how runQuery and
    // batchGet frame theirs). Without a status in the body the HTTP status
    // decides, as the platform's SDKs map it.
    static CloudError fromDocumentResponse(int status, const QByteArray &body);
    // The error object of one answer item ({"error":{...}}), for an error
    // that arrives inside a successful streamed answer.
    static CloudError fromStatusObject(const QJsonObject &error, int httpStatus);
    // The client code for an HTTP status alone.
    static QString codeForHttpStatus(int status);

private:
    QString m_code;
    QString m_message;
    int m_httpStatus;
};

} // namespace velstrom
