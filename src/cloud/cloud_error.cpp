#include "cloud/cloud_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velstrom {

CloudError::CloudError(QString code, QString message, int httpStatus)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_httpStatus(httpStatus)
{
}

CloudError CloudError::fromDocumentResponse(int status, const QByteArray &body)
{
    const QJsonObject error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toObject();
    QString code = error.value(QStringLiteral("status")).toString().toLower().replace(u'_', u'-');
    if (code.isEmpty()) {
        switch (status) {
        case 400:
            code = QStringLiteral("invalid-argument");
            break;
        case 401:
            code = QStringLiteral("unauthenticated");
            break;
        case 403:
            code = QStringLiteral("permission-denied");
            break;
        case 404:
            code = QStringLiteral("not-found");
            break;
        case 409:
            code = QStringLiteral("aborted");
            break;
        case 429:
            code = QStringLiteral("resource-exhausted");
            break;
        case 503:
            code = QStringLiteral("unavailable");
            break;
        default:
            code = QStringLiteral("unknown");
            break;
        }
    }
    QString message = error.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(status);
    return CloudError(code, message, status);
}

} // namespace velstrom
