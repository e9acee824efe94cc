#pragma once

#include <QByteArray>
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

    // A document store error answer: {"error":{"code","message","status"}}.
    static CloudError fromDocumentResponse(int status, const QByteArray &body);

private:
    QString m_code;
    QString m_message;
    int m_httpStatus;
};

} // namespace velstrom
