/*
 * Turns error answers into CloudError values with one set of client codes. A whole response body
 * is first reduced to its error object, then fromStatusObject() takes the code from the status
 * text or, failing that, from a numeric status. isTransient() judges by that code alone, so the
 * mapping here also decides which failures count as worth retrying.
 */
#include "cloud/cloud_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velstrom {

// The base class is initialised before the members, so what() is built as "code: message" while
// both strings are still intact, ahead of the moves.
CloudError::CloudError(QString code, QString message, int httpStatus)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_httpStatus(httpStatus)
{
}

bool CloudError::isTransient() const
{
    return m_code == u"unavailable" || m_code == u"deadline-exceeded" || m_code == u"internal"
        || m_code == u"resource-exhausted" || m_code == u"aborted";
}

QString CloudError::codeForHttpStatus(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("failed-precondition");
    case 401:
        return QStringLiteral("unauthenticated");
    case 403:
        return QStringLiteral("permission-denied");
    case 404:
        return QStringLiteral("not-found");
    case 409:
        return QStringLiteral("aborted");
    case 416:
        return QStringLiteral("out-of-range");
    case 429:
        return QStringLiteral("resource-exhausted");
    case 499:
        return QStringLiteral("cancelled");
    case 500:
        return QStringLiteral("internal");
    case 501:
        return QStringLiteral("unimplemented");
    case 503:
        return QStringLiteral("unavailable");
    case 504:
        return QStringLiteral("deadline-exceeded");
    default:
        break;
    }
    // Statuses without a case of their own fall back by class: 412 gives "failed-precondition",
    // 502 gives "internal" and so counts as transient, while 0 or 302 gives "unknown", which does
    // not.
    if (status >= 400 && status < 500)
        return QStringLiteral("failed-precondition");
    if (status >= 500 && status < 600)
        return QStringLiteral("internal");
    return QStringLiteral("unknown");
}

CloudError CloudError::fromStatusObject(const QJsonObject &error, int httpStatus)
{
    // "PERMISSION_DENIED" becomes "permission-denied".
    QString code = error.value(QStringLiteral("status")).toString().toLower().replace(u'_', u'-');
    // The number in the body wins over httpStatus for the mapping, but the exception keeps
    // httpStatus. An item with code 403 inside a 200 answer yields "permission-denied" with
    // httpStatus() 200.
    const int status = error.value(QStringLiteral("code")).toInt(httpStatus);
    if (code.isEmpty())
        code = codeForHttpStatus(status);
    QString message = error.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(status);
    return CloudError(code, message, httpStatus);
}

CloudError CloudError::fromDocumentResponse(int status, const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    QJsonObject error;
    if (doc.isObject())
        error = doc.object().value(QStringLiteral("error")).toObject();
    else if (doc.isArray())
        error = doc.array().first().toObject().value(QStringLiteral("error")).toObject();
    // A proxy's page or an empty body says nothing beyond the status.
    return fromStatusObject(error, status);
}

} // namespace velstrom
